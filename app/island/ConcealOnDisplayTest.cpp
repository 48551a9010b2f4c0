// Concealment on the real test display: a window whose title says the screen is being
// shared takes every island surface off within one refresh; closing it brings the hosted
// card back.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include "app/island/ActivityToast.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/LiveNotch.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/ReopenPill.hpp"
#include "app/island/Takeover.hpp"
#include "app/platform/x11/X11Desktop.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/guards/ScreenShareSignal.hpp"
#include "kit/ui-models/ConcealmentRule.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

// The titles of the X server's managed windows (_NET_CLIENT_LIST, _NET_WM_NAME), read on a
// connection of the test's own.
class ClientTitles {
 public:
  ClientTitles() : c_(xcb_connect(nullptr, nullptr)) {
    ok_ = !xcb_connection_has_error(c_) &&
          xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(c_, &ewmh_), nullptr);
  }
  ~ClientTitles() {
    if (ok_) xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(c_);
  }
  std::optional<std::vector<std::string>> operator()() {
    if (!ok_) return std::nullopt;
    xcb_ewmh_get_windows_reply_t list;
    if (!xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, 0), &list,
                                        nullptr)) {
      return std::nullopt;
    }
    std::vector<std::string> titles;
    for (uint32_t i = 0; i < list.windows_len; ++i) {
      xcb_ewmh_get_utf8_strings_reply_t name;
      if (xcb_ewmh_get_wm_name_reply(&ewmh_, xcb_ewmh_get_wm_name(&ewmh_, list.windows[i]), &name,
                                     nullptr)) {
        titles.emplace_back(name.strings, name.strings_len);
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
      }
    }
    xcb_ewmh_get_windows_reply_wipe(&list);
    return titles;
  }

 private:
  xcb_connection_t* c_;
  xcb_ewmh_connection_t ewmh_{};
  bool ok_ = false;
};

class Card final : public IslandCard {
 public:
  QSize sizeHint() const override { return {360, 160}; }
};

using test::NullSystemLog;

TEST(ConcealOnDisplay, SharingTakesEverythingOffAndClosingBringsTheCardBack) {
  test::qtApp();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
  ClientTitles titles;
  if (!titles()) GTEST_SKIP() << "no EWMH client list";
  LiveScreenShareSignal share([&] { return titles(); });
  InMemoryDefaults defaults;
  ConcealmentRule rule({&defaults, &share, nullptr, nullptr, nullptr});

  QtTimerQueue timers;
  NullSystemLog systemLog;
  SurfacePresenter presenter(timers, systemLog);
  ReopenPill pill;
  NotchIsland drawer;
  NotchIslandBar strip;
  Takeover takeover;
  ActivityToast toasts;
  const auto check = [&] { return rule.check(); };
  presenter.setConcealmentCheck(check);
  presenter.setPillHost(&pill);
  takeover.concealmentCheck = check;
  toasts.concealmentCheck = check;
  LiveNotch::Sources sources;
  sources.concealment = check;
  sources.onConcealed = [&] { toasts.clearAll(); };
  LiveNotch live({presenter, drawer, strip, &takeover}, sources);
  live.goLive();

  auto* card = new Card;
  ASSERT_TRUE(presenter.showCard(*card, SurfaceRank::catchCard, INFINITY, [] {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000));
  ASSERT_TRUE(takeover.present(new Card, false, std::nullopt, [] {}));
  toasts.handle({"t1", ToastPill::State::began, "working", std::nullopt, false, "working"});
  ASSERT_TRUE(drawer.panel().isVisible());
  ASSERT_NE(toasts.view("t1"), nullptr);

  QWidget meeting;
  meeting.setWindowTitle("Standup — Lumo test is sharing your screen");
  meeting.resize(300, 200);
  meeting.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return share.isSharing(); }, 5000));
  live.refresh();  // what a client-list change triggers
  EXPECT_FALSE(drawer.panel().isVisible());
  EXPECT_FALSE(takeover.panel().isVisible());
  EXPECT_FALSE(strip.panel().isVisible());
  EXPECT_EQ(toasts.view("t1"), nullptr);

  meeting.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !share.isSharing(); }, 5000));
  live.refresh();
  EXPECT_TRUE(drawer.panel().isVisible());
  EXPECT_EQ(drawer.hostedCard(), card);
  presenter.setHost(nullptr);
}

// The titles are kept from the window system's events between checks: a window behind the
// front one that starts sharing conceals the island through those events alone, its timer
// stopped, and concealment lifts the same way.
TEST(ConcealOnDisplay, AWindowBehindThatStartsSharingConcealsWithoutATick) {
  test::qtApp();
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
  X11Desktop desktop;
  ASSERT_TRUE(desktop.isConnected());
  LiveScreenShareSignal share([&] { return desktop.onScreenTitles(); });
  InMemoryDefaults defaults;
  ConcealmentRule rule({&defaults, &share, nullptr, nullptr, nullptr});
  QtTimerQueue timers;
  NullSystemLog systemLog;
  SurfacePresenter presenter(timers, systemLog);
  ReopenPill pill;
  NotchIsland drawer;
  NotchIslandBar strip;
  const auto check = [&] { return rule.check(); };
  presenter.setConcealmentCheck(check);
  presenter.setPillHost(&pill);
  LiveNotch::Sources sources;
  sources.concealment = check;
  LiveNotch live({presenter, drawer, strip, nullptr}, sources);
  live.goLive();
  live.timer().stop();
  // As the app wires it: windows coming, going or being retitled refresh the island.
  QObject::connect(&desktop, &DesktopWindows::windowsChanged, &live, [&] { live.refresh(); });
  QObject::connect(&desktop, &DesktopWindows::activeWindowChanged, &live, [&] { live.refresh(); });
  QObject::connect(&desktop, &DesktopWindows::appSwitched, &live, [&] { live.refresh(); });

  QWidget meeting;
  meeting.setAttribute(Qt::WA_ShowWithoutActivating);
  meeting.setWindowTitle("Standup");
  meeting.resize(300, 200);
  meeting.show();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !share.isSharing() && desktop.onScreenTitles(); }, 5000));
  auto* card = new Card;
  ASSERT_TRUE(presenter.showCard(*card, SurfaceRank::catchCard, INFINITY, [] {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000));
  ASSERT_TRUE(drawer.panel().isVisible());

  meeting.setWindowTitle("Standup — Lumo test is sharing your screen");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer.panel().isVisible(); }, 10000));
  meeting.setWindowTitle("Standup");
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.panel().isVisible(); }, 10000));
  EXPECT_EQ(drawer.hostedCard(), card);
  presenter.setHost(nullptr);
}

}  // namespace
}  // namespace lumo
