// The drawer on the real test display (Xvfb with openbox): where the X server puts it,
// what a screenshot shows, and XTest keys and clicks from outside the process.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/LiveNotch.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/XcbFrame.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

class KeyCard final : public IslandCard {
 public:
  QSize sizeHint() const override { return {360, 160}; }
  int unresolvedCount() const override { return 1; }
  bool handleKey(const KeyPress& key) override {
    keys.push_back(key);
    return true;
  }
  std::vector<KeyPress> keys;
};

using test::NullSystemLog;

using test::xcbFrame;

bool xdotool(const QStringList& args) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) return false;
  return QProcess::execute("xdotool", args) == 0;
}

class DrawerOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
    presenter.setHost(&drawer);
    drawer.notchAnchor = [this] { return strip.anchorRect(); };
  }
  void TearDown() override { presenter.setHost(nullptr); }
  bool settled() {
    return QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000);
  }

  QApplication& app = test::qtApp();
  QtTimerQueue timers;
  NullSystemLog systemLog;
  NotchIslandBar strip;
  NotchIsland drawer;
  SurfacePresenter presenter{timers, systemLog};
};

TEST_F(DrawerOnDisplay, FusedAtTheTopCentreAndRecedesOnTime) {
  ASSERT_TRUE(presenter.show("Lumo on the test display", 1.5));
  ASSERT_TRUE(settled());
  const QRect frame = xcbFrame(drawer.panel());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(frame.top(), screen.top());
  EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
  EXPECT_EQ(frame.width(), 470);

  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QColor body = shot.pixelColor(frame.left() + 4, frame.top() + 4);
  EXPECT_LT(body.lightness(), 30) << "the drawer is black where it meets the top";
  shot.save(QDir::temp().filePath("lumo-island-drawer-screenshot.png"));

  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer.panel().isVisible(); }, 5000));
}

// A decision card Lumo puts up by itself leaves the keyboard where it is; a click on the card
// gives it the keys, a click elsewhere dismisses it.
TEST_F(DrawerOnDisplay, APushedDecisionCardTakesXTestKeysOnlyOnceClicked) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
  auto* card = new KeyCard;
  ASSERT_TRUE(presenter.showCard(*card, SurfaceRank::decision, INFINITY, [] {}));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(xdotool({"key", "Down"}));
  QTest::qWait(500);
  EXPECT_FALSE(drawer.panel().isActiveWindow()) << "the pushed card took the keyboard";
  EXPECT_TRUE(card->keys.empty()) << "the pushed card heard a key typed elsewhere";

  const QRect frame = xcbFrame(drawer.panel());
  ASSERT_TRUE(xdotool({"mousemove", QString::number(frame.center().x()),
                       QString::number(frame.center().y()), "click", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.panel().isActiveWindow(); }, 5000))
      << "the clicked card did not take the keyboard";
  card->keys.clear();
  // A key sent after the click arrives after it: once the card has it, the click has been
  // seen and must have left the drawer alone.
  ASSERT_TRUE(xdotool({"key", "Up"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->keys.empty(); }, 5000));
  EXPECT_EQ(card->keys.front().key, KeyPress::Key::up);
  QCoreApplication::processEvents();
  EXPECT_EQ(drawer.hostedCard(), card);

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(xdotool({"mousemove", QString::number(screen.left() + 20),
                       QString::number(screen.bottom() - 20), "click", "1"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 5000));
}

TEST_F(DrawerOnDisplay, HangsUnderTheTrayIconWhenTheTraySaysWhereItIs) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no tray on this display";
  QPixmap mark(22, 22);
  mark.fill(Qt::white);
  QSystemTrayIcon icon{QIcon(mark)};
  icon.show();
  // trayer embeds the icon at the origin first and moves it into place afterwards.
  if (!QTest::qWaitFor([&] { return icon.geometry().isValid() && icon.geometry().x() > 0; },
                       5000)) {
    GTEST_SKIP() << "the tray reports no icon geometry";
  }
  LiveNotch::Sources sources;
  sources.trayIconFrame = [&] { return std::optional(ScreenSpace::fromQt(icon.geometry())); };
  LiveNotch live({presenter, drawer, strip, nullptr}, sources);
  live.goLive();
  ASSERT_TRUE(presenter.show("under the tray icon", INFINITY));
  ASSERT_TRUE(settled());
  const QRect frame = xcbFrame(drawer.panel());
  const QRect tray = icon.geometry();
  const QRect avail = ScreenSpace::screenFor(ScreenSpace::fromQt(tray))->availableGeometry();
  // 6 below the work area's top, and below the icon when the tray reserves no room.
  EXPECT_EQ(frame.top(), std::max(avail.top(), tray.bottom() + 1) + 6);
  EXPECT_FALSE(frame.intersects(tray)) << "the drawer covers the tray icon";
  EXPECT_LE(frame.right(), avail.right() - 8 + 1);
  EXPECT_GE(frame.right(), tray.center().x());  // centred on the icon as far as the margin lets it
}

}  // namespace
}  // namespace lumo
