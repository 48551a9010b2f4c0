#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>
#include <cstdlib>

#include "app/AppDelegate.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// LUMO_WATCH through the app's own wiring: real inotify on a temp folder, the perception
// loop's folder task, the folder sync, and the hosted model served from 127.0.0.1.
class AppDelegateWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    fs::create_directories(notes_);
    ::setenv("LUMO_WATCH", notes_.c_str(), 1);
    ::setenv("LUMO_WATCH_BYFOLDER", "1", 1);
    AppServices services = test::onboardedServices(dir_ / "ws", defaults_);
    services.previewName = "none";  // nothing starts by itself: the test starts perception
    services.modelProviders = [this] {
      return ProviderRegistry::available(
          test::hostedModelContext(server_, dir_ / "call-meter.json"));
    };
    delegate_ = std::make_unique<AppDelegate>(services);
  }
  void TearDown() override {
    ::unsetenv("LUMO_WATCH");
    ::unsetenv("LUMO_WATCH_BYFOLDER");
    delegate_.reset();
    QThreadPool::globalInstance()->waitForDone();
  }

  std::vector<StoredCommitment> staged(const std::string& space) const {
    const Workspace& workspace = delegate_->workspace();
    return PendingStore(workspace, MemoryStoreFactory::make(workspace)).list(space);
  }

  test::TempDir dir_;
  fs::path notes_ = dir_ / "Notes";
  InMemoryDefaults defaults_;
  ScriptedModelServer server_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateWatchTest, ANoteWrittenIntoTheWatchedFolderHasItsCommitmentStaged) {
  delegate_->startPerception();
  ASSERT_TRUE(delegate_->perception()->fileWatchConfigured());
  // The first pass syncs the still-empty folder; once its worker has reported back, the
  // next sync can only come from a folder event.
  const SyncStateStore states(delegate_->workspace());
  ASSERT_TRUE(QTest::qWaitFor([&] { return states.load(notes_).lastSync.has_value(); }, 20000));
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(server_.requestCount(), 0u);

  std::vector<std::string> notices;
  QObject listener;  // goes before `notices`; the delegate outlives both
  QObject::connect(delegate_.get(), &AppDelegate::noticeShown, &listener,
                   [&notices](const std::string& text, int seconds) {
                     notices.push_back(std::to_string(seconds) + " s: " + text);
                   });
  server_.enqueue(ScriptedReply::messages(test::extractionReply(
      "Harbor Labs", test::commitmentJson("Send the draft contract to Ann"))));
  writeFileAtomically(notes_ / "Harbor Labs" / "kickoff.md",
                      "Kickoff notes: I will send the draft contract to Ann by Friday.");

  ASSERT_TRUE(QTest::qWaitFor([&] { return !staged("harbor-labs").empty(); }, 30000));
  const auto items = staged("harbor-labs");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].description, "Send the draft contract to Ann");
  EXPECT_EQ(items[0].sourceFile, "kickoff.md");
  ASSERT_EQ(server_.requestCount(), 1u);
  EXPECT_NE(server_.requests()[0].body.find("send the draft contract to Ann by Friday"),
            std::string::npos);
  // What the folder taught is announced.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 10000));
  EXPECT_EQ(notices, std::vector<std::string>{"5 s: Lumo learned 1 new "
                                              "thing(s) — keep or drop them on your day card."});
}

}  // namespace
}  // namespace lumo
