// The previews of the caught promise, the learned tick, the evidence popovers, the health
// card and the executor cards inside a launched delegate, on the test display.
// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers' names.
#include "kit/obligations/PromiseWatch.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/AppDelegate.hpp"
#include "app/cards/BriefRow.hpp"
#include "app/cards/ExecutorDryRunCard.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/cards/HealthCardView.hpp"
#include "app/cards/HudCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/Takeover.hpp"
#include "app/testing/PreviewLaunch.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

class CardPreviewTest : public test::PreviewLaunch {
 protected:
  static QSize imageSize(const fs::path& file) {
    QImage image;
    return image.load(QString::fromStdString(file.string())) ? image.size() : QSize();
  }
};

TEST_F(CardPreviewTest, PromiseShowsTheCaughtPromiseThroughTheWatch) {
  AppDelegate& app = launch("promise");
  app.dispatchPreview("promise");
  HudCard* card = hosted<HudCard>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->objectName(), "promiseCard");
  EXPECT_EQ(card->model().title(), "You promised Vantry");
  ASSERT_EQ(card->model().rows().size(), 1u);
  EXPECT_EQ(card->model().rows()[0].item.description, "send the revised Q3 proposal");
  EXPECT_EQ(card->model().rows()[0].item.dateText, "you said friday");
  // The menu's reopen row now names it, as after a real catch.
  EXPECT_EQ(app.promiseWatch()->activePromiseDescription(), "send the revised Q3 proposal");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return fs::exists(temp("lumo-ui-drawer-promise.png")); }, 5000));
}

TEST_F(CardPreviewTest, PromiseTrayOpensTheMenuUnderTheIcon) {
  AppDelegate& app = launch("promise-tray");
  QSystemTrayIcon* item = app.statusItem();
  ASSERT_NE(item, nullptr);
  // Docked in the test display's tray.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return item->geometry().isValid() && !item->geometry().topLeft().isNull(); }, 10000))
      << "no tray geometry";
  const QRect icon = item->geometry();
  QMenu* menu = app.statusMenu();
  app.dispatchPreview("promise-tray");
  ASSERT_NE(hosted<HudCard>(), nullptr);
  EXPECT_FALSE(menu->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 3000));
  const QRect shown = menu->geometry();
  EXPECT_EQ(shown.top(), icon.y() + icon.height() + 5);
  // At the icon's left edge, or moved left only as far as the screen's edge asks.
  EXPECT_LE(shown.left(), icon.left());
  EXPECT_GE(shown.right(), icon.right());
  menu->hide();

  // A tray icon that is gone reports no geometry: the card, and no menu.
  item->hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !item->geometry().isValid(); }, 5000));
  app.island()->presenter().hide();
  app.presentPreview("promise-tray");
  EXPECT_NE(hosted<HudCard>(), nullptr);
  QTest::qWait(1500);
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(CardPreviewTest, LearnedFreezesTheRefiledTickOnTheFirstCorrectableRow) {
  AppDelegate& app = launch("learned");
  app.dispatchPreview("learned");
  HudCard* card = hosted<HudCard>();
  ASSERT_NE(card, nullptr);
  const auto tickOf = [](BriefRow* row) -> QLabel* {
    for (QLabel* label : row->findChildren<QLabel*>()) {
      if (label->text().startsWith(QString::fromUtf8("\u2713 "))) return label;
    }
    return nullptr;
  };
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < card->model().rows().size() && !first; ++i) {
    if (card->model().rows()[i].hasCorrections) first = i;
  }
  ASSERT_TRUE(first);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QLabel* tick = tickOf(card->rowView(*first));
        return tick && tick->isVisibleTo(card);
      },
      3000));
  EXPECT_EQ(tickOf(card->rowView(*first))->text(), QString::fromUtf8("\u2713 refiled"));
  // A still image: the row stays live, and no other row shows a tick.
  EXPECT_FALSE(card->model().rows()[*first].resolved);
  EXPECT_EQ(card->model().liveCount(), static_cast<int>(card->model().rows().size()));
  for (std::size_t i = 0; i < card->model().rows().size(); ++i) {
    if (i == *first || !card->rowView(i)) continue;
    QLabel* tick = tickOf(card->rowView(i));
    EXPECT_TRUE(!tick || !tick->isVisibleTo(card)) << i;
  }
}

TEST_F(CardPreviewTest, EvidenceFollowUpsRenderTheirPopovers) {
  struct Case {
    std::string name;
    std::vector<std::string> prefixes;
  };
  const std::vector<Case> cases = {
      {"showme", {"showme-popover"}},
      {"prov", {"prov-card", "prov-popover"}},
  };
  AppDelegate& app = launch("showme");
  for (const auto& c : cases) {
    app.island()->presenter().hide();
    app.dispatchPreview(c.name);
    for (const auto& prefix : c.prefixes) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(asset(prefix + ".png")); }, 5000))
          << prefix;
      EXPECT_EQ(imageSize(temp("lumo-ui-" + prefix + ".png")), imageSize(asset(prefix + ".png")))
          << prefix;
    }
  }
  // The popovers are the chip's fixed width, the card copy the card's, each 12 more.
  EXPECT_EQ(imageSize(asset("showme-popover.png")).width(), 332 + 12);
  EXPECT_EQ(imageSize(asset("prov-popover.png")).width(), 332 + 12);
  EXPECT_EQ(imageSize(asset("prov-card.png")).width(), HudCard::kWidth + 12);
}

TEST_F(CardPreviewTest, HealthShowsTheTwoBrokenChecksWithInertFixes) {
  AppDelegate& app = launch("health");
  app.dispatchPreview("health");
  HealthCardView* card = hosted<HealthCardView>();
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->fixButtons().size(), 2);
  EXPECT_EQ(app.island()->presenter().currentPriority(), SurfaceRank::ambient);
  // A fix pill does nothing here: the card stays.
  QTest::mouseClick(card->fixButtons()[1], Qt::LeftButton);
  EXPECT_EQ(hosted<HealthCardView>(), card);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(temp("lumo-ui-drawer-health.png")); }, 5000));
}

TEST_F(CardPreviewTest, ExecutorNamesShowAndRenderTheirCards) {
  AppDelegate& app = launch("executor-dryrun");
  app.dispatchPreview("executor-dryrun");
  ExecutorDryRunCard* dryRun = hosted<ExecutorDryRunCard>();
  ASSERT_NE(dryRun, nullptr);
  EXPECT_EQ(app.island()->presenter().currentPriority(), SurfaceRank::decision);
  EXPECT_TRUE(fs::exists(temp("lumo-ui-executor-dryrun.png")));
  EXPECT_EQ(imageSize(asset("executor-dryrun.png")).width(), ExecutorDryRunCard::kWidth + 12);
  // Run and Cancel do nothing: nothing runs, the card stays.
  QTest::mouseClick(dryRun->runButton(), Qt::LeftButton);
  QTest::mouseClick(dryRun->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(hosted<ExecutorDryRunCard>(), dryRun);

  app.island()->presenter().hide();
  app.dispatchPreview("executor-replay");
  ExecutorReplayCard* replay = hosted<ExecutorReplayCard>();
  ASSERT_NE(replay, nullptr);
  EXPECT_EQ(replay->buttons("Undo").size(), 1u);
  EXPECT_EQ(replay->buttons("Retry").size(), 1u);
  EXPECT_EQ(replay->lines().value(0), "1 done \u00b7 1 needs you \u00b7 1 failed");
  EXPECT_EQ(imageSize(asset("executor-replay.png")).width(), ExecutorReplayCard::kWidth + 12);
  // Undo and Retry do nothing; Dismiss hides the island.
  QTest::mouseClick(replay->buttons("Undo")[0], Qt::LeftButton);
  QTest::mouseClick(replay->buttons("Retry")[0], Qt::LeftButton);
  EXPECT_EQ(hosted<ExecutorReplayCard>(), replay);
  QTest::mouseClick(replay->buttons("Dismiss")[0], Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return app.island()->drawer().hostedCard() == nullptr; }, 3000));

  // Any other executor name shows nothing.
  app.dispatchPreview("executor");
  EXPECT_EQ(app.island()->drawer().hostedCard(), nullptr);
}

TEST_F(CardPreviewTest, TakeoverSessionIsWrittenWhileTheScreenIsShared) {
  AppDelegate& app = launch("full");
  QWidget meeting;
  ASSERT_TRUE(shareScreen(meeting, "full"));
  app.dispatchPreview("takeover-session");
  Takeover& takeover = app.island()->takeover();
  ASSERT_NE(dynamic_cast<ExecutorReplayCard*>(takeover.card()), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(asset("takeover-session.png")); }, 5000));
  EXPECT_TRUE(fs::exists(temp("takeover-session.png")));
  EXPECT_FALSE(fs::exists(temp("takeover-call.png")));
  // Its Dismiss sends the takeover away.
  auto* replay = dynamic_cast<ExecutorReplayCard*>(takeover.card());
  QTest::mouseClick(replay->buttons("Dismiss")[0], Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !takeover.isShowing(); }, 5000));
}

}  // namespace
}  // namespace lumo
