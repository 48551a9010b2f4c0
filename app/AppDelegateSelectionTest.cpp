#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>
#include <cstdlib>
#include <mutex>

#include "app/AppDelegate.hpp"
#include "app/distill/DesktopSelectionReader.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

// "Remember this selection" on the test display: text really selected in another Qt
// application, read over the accessibility bus, proposed through the hosted model served
// from 127.0.0.1; the island's notices read from the log.
class AppDelegateSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    AppServices services = test::onboardedServices(dir_ / "ws", defaults_);
    services.previewName = "none";  // no loops: only the command under test runs
    services.modelProviders = [this] {
      return ProviderRegistry::available(
          test::hostedModelContext(server_, dir_ / "call-meter.json"));
    };
    delegate_ = std::make_unique<AppDelegate>(services);
    // Notices reach the person, not the log (which carries no text seen).
    QObject::connect(delegate_.get(), &AppDelegate::noticeShown,
                     [this](const std::string& text, int) {
                       std::lock_guard lock(logMutex_);
                       notices_.push_back(text);
                     });
    const Workspace& workspace = delegate_->workspace();
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    SignalsStore(workspace).save(SpaceSignals{"acme", {}, {"Acme"}, {}, {}, 1.2});
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    delegate_.reset();
  }

  std::vector<StoredCommitment> staged() const {
    const Workspace& workspace = delegate_->workspace();
    return PendingStore(workspace, MemoryStoreFactory::make(workspace)).list("acme");
  }
  bool noticed(const std::string& text) {
    std::lock_guard lock(logMutex_);
    for (const auto& notice : notices_)
      if (text::contains(notice, text)) return true;
    return false;
  }
  // Opens the probe with its field focused and selects the field's whole text.
  static void selectAllIn(const test::Probe& probe) {
    probe.activate();
    test::Probe::xdotool({"key", "--window", QString::number(probe.window()), "ctrl+a"});
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  ScriptedModelServer server_;
  std::unique_ptr<AppDelegate> delegate_;
  std::mutex logMutex_;
  std::vector<std::string> logLines_;
  std::vector<std::string> notices_;
  ScopedLogCapture capture_{[this](const std::string& line) {
    std::lock_guard lock(logMutex_);
    logLines_.push_back(line);
  }};
};

TEST_F(AppDelegateSelectionTest, ASelectedSentenceIsStagedForTheSpaceOnScreen) {
  const std::string sentence = "I will send Acme the signed contract by Friday.";
  test::Probe probe(
      {"--title", "Acme — Contract", "--edit", QString::fromStdString(sentence), "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  selectAllIn(probe);
  server_.enqueue(ScriptedReply::messages(
      test::extractionReply("Acme", test::commitmentJson("Send Acme the contract draft"))));

  // The selection reaches the bus a moment after the keys: ask again until it is read.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (noticed("Reading Acme…")) return true;  // the capture went on to the model
        delegate_->captureSelection();
        return false;
      },
      20000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return noticed("Staged 1 candidate fact(s) for Acme."); }, 20000))
      << logLines_.back();
  ASSERT_EQ(server_.requestCount(), 1u);
  EXPECT_TRUE(text::contains(server_.requests()[0].body, sentence));
  const auto items = staged();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].description, "Send Acme the contract draft");
  EXPECT_EQ(items[0].sourceFile, "capture:lumoprobe");
}

TEST_F(AppDelegateSelectionTest, BlindingWhileTheModelReadsStagesButSaysNothing) {
  test::Probe probe({"--title", "Acme — Contract", "--edit",
                     "I will send Acme the contract draft by Friday.", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  selectAllIn(probe);
  DesktopSelectionReader reader([&] { return delegate_->inserter().currentTarget(); });
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return reader.frontWindow() && reader.selectedText(); }, 20000));
  server_.enqueue(ScriptedReply::messages(
      test::extractionReply("Acme", test::commitmentJson("Send Acme the contract draft"))));

  delegate_->captureSelection();
  delegate_->toggleBlind();  // before any notice of the capture reaches the island
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();

  EXPECT_EQ(server_.requestCount(), 1u);
  EXPECT_EQ(staged().size(), 1u);
  EXPECT_FALSE(noticed("Reading Acme…"));
  EXPECT_FALSE(noticed("Staged"));
}

TEST_F(AppDelegateSelectionTest, APasswordFieldIsRefusedAndNeverRead) {
  test::Probe probe(
      {"--title", "Acme — Sign in", "--password", "hunter22 and more secret text", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  selectAllIn(probe);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        delegate_->captureSelection();
        return noticed("Won't learn from this field — it's protected (secure field).");
      },
      20000));
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_FALSE(noticed("Select the text"));
  EXPECT_TRUE(staged().empty());
}

}  // namespace
}  // namespace lumo
