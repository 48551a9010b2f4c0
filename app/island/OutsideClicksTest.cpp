// Presses in other applications, as the drawer and the takeover hear them on the real test
// display: XTest presses from outside the process, and the X server's own count of the
// process's connections.
#include "app/island/OutsideClicks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/Takeover.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/XClients.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

class FixedCard final : public IslandCard {
 public:
  QSize sizeHint() const override { return {360, 160}; }
  int unresolvedCount() const override { return 1; }
};

bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }

class OutsideClicksOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    presenter.setHost(&drawer);
    drawer.notchAnchor = [this] { return strip.anchorRect(); };
    // Where no window is: the root, outside every panel.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    corner = {QString::number(screen.left() + 20), QString::number(screen.bottom() - 20)};
  }
  void TearDown() override {
    xdotool({"mouseup", "1"});  // a failed case leaves no button held
    takeover.withdraw();
    presenter.setHost(nullptr);
  }
  std::optional<int> ownClients() { return test::xClientsOf(QCoreApplication::applicationPid()); }
  bool presentCard(FixedCard* card) {
    return presenter.showCard(*card, SurfaceRank::decision, INFINITY, [] {});
  }
  bool presentTakeover() {
    return takeover.present(new FixedCard, false, std::nullopt, [] {}) &&
           QTest::qWaitFor([&] { return takeover.isPresented(); }, 5000);
  }

  QApplication& app = test::qtApp();
  QtTimerQueue timers;
  test::NullSystemLog systemLog;
  NotchIslandBar strip;
  NotchIsland drawer;
  Takeover takeover;
  SurfacePresenter presenter{timers, systemLog};
  QStringList corner;
};

// At rest no connection listens, so a press in another window wakes nothing here; the
// panels that show share one, and the last to go closes it.
TEST_F(OutsideClicksOnDisplay, AConnectionIsHeldOnlyWhileAPanelShows) {
  const auto atRest = ownClients();
  ASSERT_TRUE(atRest.has_value()) << "the X server does not answer X-Resource queries";
  auto* card = new FixedCard;
  ASSERT_TRUE(presentCard(card));
  EXPECT_EQ(ownClients(), *atRest + 1) << "the drawer shows";
  ASSERT_TRUE(presentTakeover());
  EXPECT_EQ(ownClients(), *atRest + 1) << "the takeover shows beside it";
  presenter.hide();
  EXPECT_EQ(ownClients(), *atRest + 1) << "the takeover still shows";
  takeover.dismiss();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ownClients() == *atRest; }, 5000))
      << "no panel shows, yet " << ownClients().value_or(-1) - *atRest << " more held";
  ASSERT_TRUE(presentCard(new FixedCard));
  EXPECT_EQ(ownClients(), *atRest + 1) << "the drawer shows again";
  drawer.withdraw();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ownClients() == *atRest; }, 5000)) << "withdrawn";
}

// The press of the click that opened a card (a menu item chosen, whose release showed it)
// leaves it up; a press elsewhere at once after it shows closes it. Both with the drawer the
// first to listen and with the takeover already listening (its connection has queued the
// press unread).
TEST_F(OutsideClicksOnDisplay, APressBeforeACardShowsKeepsItOneAfterClosesIt) {
  struct Case {
    std::string name;
    bool takeoverFirst;
  };
  const std::vector<Case> cases = {{"the drawer alone", false},
                                   {"the takeover already listening", true}};
  for (const auto& c : cases) {
    if (c.takeoverFirst) {
      ASSERT_TRUE(presentTakeover()) << c.name;
    }
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + corner + QStringList{"mousedown", "1"}));
    auto* card = new FixedCard;
    ASSERT_TRUE(presentCard(card)) << c.name;
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    QTest::qWait(300);
    EXPECT_EQ(drawer.hostedCard(), card) << c.name << ": the press before it showed closed it";

    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 5000))
        << c.name << ": a press elsewhere left it up";
    if (c.takeoverFirst) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !takeover.isShowing(); }, 5000))
          << c.name << ": a press elsewhere left the takeover up";
    }

    // Pressed at once, before the card has settled or a turn of the loop has passed.
    auto* next = new FixedCard;
    ASSERT_TRUE(presentCard(next)) << c.name;
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 5000))
        << c.name << ": a press just after the card showed left it up";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000));
  }
}

}  // namespace
}  // namespace lumo
