// The call previews: the sample summary cards in the drawer, the two reopened calls and the
// transcript views written to images.
#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "app/AppDelegate.hpp"
#include "app/cards/CallListeningView.hpp"
#include "app/cards/CallSummaryCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/PillButton.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {
namespace {

class CallPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    const char* old = std::getenv("TMPDIR");
    if (old) oldTemp_ = old;
    std::filesystem::create_directories(dir_ / "tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
    delegate_.reset();
    if (oldTemp_) {
      ::setenv("TMPDIR", oldTemp_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  AppDelegate& launch(const std::string& name) {
    AppServices services;
    services.workspaceRoot = dir_ / "ws";
    services.previewName = name;
    services.defaults = &defaults_;
    services.clock = &clock_;
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }
  CallSummaryCard* hosted(AppDelegate& app) {
    if (!app.island()) return nullptr;
    return dynamic_cast<CallSummaryCard*>(app.island()->drawer().hostedCard());
  }

  test::TempDir dir_;
  std::optional<std::string> oldTemp_;
  InMemoryDefaults defaults_;
  ManualClock clock_{std::chrono::system_clock::now()};
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(CallPreviewTest, SummaryNamesShowTheirSampleCall) {
  struct Case {
    std::string name;
    std::optional<std::string> space;
    QString send;
  };
  const std::vector<Case> cases = {
      {"call-summary-type", "maplecrest", "Type it here \u21a9"},
      {"call-summary", "maplecrest", "Copy draft"},
      {"call-summary-es", "quillmar", "Copy draft"},
      {"call-summary-unresolved", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    AppDelegate& app = launch(c.name);
    app.presentCallPreview(c.name);
    CallSummaryCard* card = hosted(app);
    ASSERT_NE(card, nullptr) << c.name;
    EXPECT_EQ(card->artifact().spaceID, c.space) << c.name;
    if (card->sendButton()) {
      EXPECT_EQ(card->sendButton()->title(), c.send) << c.name;
    }
    TearDown();
    SetUp();
  }
}

TEST_F(CallPreviewTest, HistoryStartsFreshAndReopensTheCallOfAnHourAgo) {
  const auto root = dir_ / "tmp" / "lumo-call-history-preview";
  const auto outside = dir_ / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "kept";
  // A link planted where the history goes: the link goes, never what it points at.
  std::filesystem::create_directory_symlink(outside, root);
  AppDelegate& app = launch("call-history");
  app.presentCallPreview("call-history");
  CallSummaryCard* card = hosted(app);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->artifact().spaceID);
  EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
  EXPECT_FALSE(std::filesystem::is_symlink(root));
  EXPECT_EQ(CallHistoryStore(root / "agent" / "calls").list().size(), 2u);
  EXPECT_TRUE(CallHistoryStore(app.workspace()).list().empty());
}

TEST_F(CallPreviewTest, ReopenedCallIsStoredWithItsFirstCommitmentDone) {
  AppDelegate& app = launch("call-reopened");
  app.presentCallPreview("call-reopened");
  CallSummaryCard* card = hosted(app);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->artifact().spaceID, "maplecrest");
  ASSERT_FALSE(card->rows().isEmpty());
  EXPECT_TRUE(card->rows().front()->checked());
  EXPECT_EQ(CallHistoryStore(app.workspace()).list().size(), 1u);
  EXPECT_EQ(ResolutionLedger(app.workspace()).all().size(), 1u);
  // Every run adds one more.
  clock_.advance(std::chrono::seconds(60));
  app.presentCallPreview("call-reopened");
  EXPECT_EQ(CallHistoryStore(app.workspace()).list().size(), 2u);
}

TEST_F(CallPreviewTest, LiveCardHoldsTheTypedNoteAndItsToggleOnlyLogs) {
  AppDelegate& app = launch("call-live");
  app.presentCallPreview("call-live");
  auto* card = dynamic_cast<CallListeningView*>(app.island()->drawer().hostedCard());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->noteLines(), (std::vector<std::string>{"Hollis wants the SOW by Friday",
                                                         "they're comparing us to a competitor"}));
  for (const QLabel* label : card->findChildren<QLabel*>()) {
    if (label->text().startsWith("Jot what matters")) {
      EXPECT_TRUE(label->isHidden());
    }
  }
  testing::internal::CaptureStdout();
  card->toggleArmed();
  card->toggleArmed();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "lumo \u27eb call: [preview] listening paused \u2014 no live controller\n"
            "lumo \u27eb call: [preview] listening armed \u2014 no live controller\n");
}

TEST_F(CallPreviewTest, TranscriptsAreWrittenNotShown) {
  for (const std::string name :
       {"call-transcript", "call-transcript-omitted", "call-transcript-empty"}) {
    AppDelegate& app = launch(name);
    app.presentCallPreview(name);
    EXPECT_EQ(hosted(app), nullptr) << name;
    const auto file = dir_ / "tmp" / ("lumo-ui-drawer-" + name + ".png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }, 3000)) << name;
    const QImage image(QString::fromStdString(file.string()));
    EXPECT_EQ(image.width() / image.devicePixelRatio(), 460 + 12) << name;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace lumo
