// Presses in other applications, as the drawer and the takeover hear them on the real test
// display: XTest presses from outside the process, and the X server's own count of the
// process's connections.
#include "app/island/OutsideClicks.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// A connection of the test's own that presses the first button on the display as the
// person's mouse would, and dates moments by the server's clock.
class Presser {
 public:
  Presser() : c_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    if (xcb_connection_has_error(c_.get())) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data;
    clock_ = xcb_generate_id(c_.get());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_.get(), XCB_COPY_FROM_PARENT, clock_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    ok_ = sync();
  }
  bool ok() const { return ok_; }
  // Served before any other client's request until `release`.
  void holdServer() { xcb_grab_server(c_.get()); }
  void releaseServer() {
    xcb_ungrab_server(c_.get());
    sync();
  }
  void click() {
    xcb_test_fake_input(c_.get(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_.get(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
  }
  // The server's time now: the stamp of a property change on a window of ours.
  xcb_timestamp_t now() {
    xcb_change_property(c_.get(), XCB_PROP_MODE_REPLACE, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(c_.get());
    while (xcb_generic_event_t* event = xcb_wait_for_event(c_.get())) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY)
        return reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
    }
    return 0;
  }

 private:
  bool sync() {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(c_.get(), xcb_get_input_focus(c_.get()), nullptr), &std::free);
    return reply != nullptr;
  }
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c_;
  xcb_window_t clock_ = XCB_NONE;
  bool ok_ = false;
};

// A press that comes while the listener waits on the server for the pointer of the one
// before is heard too, not left in the queue until some later press. The server is held so
// that the second press comes just then: after the first was read, before the pointer's
// answer.
TEST_F(OutsideClicksOnDisplay, ASecondPressWhileTheFirstIsReadIsHeard) {
  const auto clicks = OutsideClicks::listen();
  ASSERT_TRUE(clicks->isActive());
  std::vector<unsigned long> heard;
  QObject::connect(clicks.get(), &OutsideClicks::pressed,
                   [&](QPoint, unsigned long time) { heard.push_back(time); });
  Presser presser;
  ASSERT_TRUE(presser.ok());
  ASSERT_TRUE(xdotool(QStringList{"mousemove"} + corner));
  std::atomic<xcb_timestamp_t> second{0};
  std::thread person([&] {
    presser.holdServer();
    presser.click();
    // Time for this loop to read the first press and ask where the pointer is.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    second = presser.now();
    presser.click();
    presser.releaseServer();
  });
  const bool heardSecond = QTest::qWaitFor(
      [&] { return second != 0 && !heard.empty() && heard.back() >= second; }, 5000);
  person.join();
  EXPECT_TRUE(heardSecond) << heard.size() << " press(es) heard, the last at "
                           << (heard.empty() ? 0 : heard.back()) << ", the second pressed at "
                           << second.load() << " or later";
}

}  // namespace
}  // namespace lumo
