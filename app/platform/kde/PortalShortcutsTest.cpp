// The summon shortcut on the test KWin: registered through the desktop portal's KDE back-end
// into KWin's KGlobalAccel, and pressed through KGlobalAccel itself, which reaches us as the
// portal's Activated signal.
#include "app/platform/kde/PortalShortcuts.hpp"

// glib's headers before Qt's: Qt's `signals` macro breaks glib.
#include "app/platform/kde/KdeBus.hpp"
#include "app/platform/kde/test/StoppedPortal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "app/platform/kde/test/KdeSession.hpp"
#include "app/platform/reach/DesktopProbe.hpp"
#include "kit/base/Text.hpp"
#include "kit/shell/DesktopReach.hpp"

namespace lumo {
namespace {

using test::KdeSession;

constexpr auto kWait = std::chrono::seconds(60);

struct Presses {
  std::mutex mutex;
  std::vector<std::string> ids;
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return ids;
  }
};

using PortalShortcutsTest = test::KdeTest;

TEST_F(PortalShortcutsTest, ABoundShortcutPressedInKGlobalAccelArrivesAsActivated) {
  if (!ready()) return;
  Presses presses;
  PortalShortcuts shortcuts(
      "lumo_test_summon",
      {{"lumo-summon-test", "Show Lumo's day", "Ctrl+Alt+K"}, {"lumo-other-test", "Another", ""}},
      [&](std::string id) {
        std::lock_guard lock(presses.mutex);
        presses.ids.push_back(std::move(id));
      });
  // A second session of this process, with a shortcut of the same id, hears only its own.
  Presses elsewhere;
  PortalShortcuts other("lumo_test_other", {{"lumo-summon-test", "Another set", ""}},
                        [&](std::string id) {
                          std::lock_guard lock(elsewhere.mutex);
                          elsewhere.ids.push_back(std::move(id));
                        });
  ASSERT_EQ(shortcuts.waitUntilSettled(kWait), PortalShortcuts::State::bound) << shortcuts.error();
  ASSERT_EQ(other.waitUntilSettled(kWait), PortalShortcuts::State::bound) << other.error();
  // KDE 5.27 binds no key itself: the operator gives one in its settings.
  const auto triggers = shortcuts.triggers();
  EXPECT_EQ(triggers.size(), 2u);
  EXPECT_TRUE(triggers.count("lumo-summon-test"));

  // Filed under the name given, so the operator's key outlives this launch.
  ASSERT_TRUE(KdeSession::press("lumo_test_summon", "lumo-summon-test"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !presses.taken().empty(); }, 60000));
  EXPECT_EQ(presses.taken(), std::vector<std::string>{"lumo-summon-test"});
  EXPECT_TRUE(elsewhere.taken().empty());
}

// The portal's KDE back-end holds the session; when it ends, the portal says nothing and
// the key would go unheard. The session is made again with the back-end the bus starts, and
// the next press arrives.
TEST_F(PortalShortcutsTest, ThePressAfterTheBackEndEndedStillArrives) {
  if (!ready()) return;
  Presses presses;
  PortalShortcuts shortcuts("lumo_test_again", {{"lumo-again-test", "Show Lumo's day", ""}},
                            [&](std::string id) {
                              std::lock_guard lock(presses.mutex);
                              presses.ids.push_back(std::move(id));
                            });
  ASSERT_EQ(shortcuts.waitUntilSettled(kWait), PortalShortcuts::State::bound) << shortcuts.error();

  KdeBus bus;
  const std::string backend = "org.freedesktop.impl.portal.desktop.kde";
  const auto holder = [&]() -> std::optional<pid_t> {
    GVariant* pid =
        bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", g_variant_new("(s)", backend.c_str()), "(u)");
    if (!pid) return std::nullopt;
    guint32 value = 0;
    g_variant_get(pid, "(u)", &value);
    g_variant_unref(pid);
    return pid_t(value);
  };
  const auto pid = holder();
  ASSERT_TRUE(pid) << bus.error();
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return holder() != pid; }, 60000));

  // Pressed as a person would press again when nothing came: until it arrives.
  const QDeadlineTimer deadline(60000);
  while (presses.taken().empty() && !deadline.hasExpired()) {
    KdeSession::press("lumo_test_again", "lumo-again-test");
    (void)QTest::qWaitFor([&] { return !presses.taken().empty(); }, 2000);
  }
  ASSERT_FALSE(presses.taken().empty()) << "no press arrived after the back-end ended";
  EXPECT_EQ(presses.taken().front(), "lumo-again-test");
  EXPECT_EQ(shortcuts.state(), PortalShortcuts::State::bound) << shortcuts.error();
}

using test::holderOf;
using test::Stopped;

// What health says of the summon key now.
std::string summonHealth() {
  const auto item = DesktopReach::healthItem(DesktopProbe::read(true, true));
  return item ? item->detail : "(no desktop item)";
}

// The portal stalls at launch, and again once the key is bound: each time health says the
// key is not bound while it lasts, and once the portal goes on the registration (asked again
// with a back-off of at most `longestRetry`) binds within a stated bound and a press arrives.
TEST_F(PortalShortcutsTest, APortalStalledAtLaunchOrMidSessionBindsAgainOnceItGoesOn) {
  if (!ready()) return;
  KdeBus bus;
  const auto portal = holderOf(bus, "org.freedesktop.portal.Desktop");
  ASSERT_TRUE(portal) << bus.error();
  Presses presses;
  const PortalShortcuts::Timing timing{std::chrono::seconds(3), std::chrono::seconds(1),
                                       std::chrono::seconds(4)};
  std::unique_ptr<PortalShortcuts> shortcuts;
  {
    Stopped stopped(*portal);
    ASSERT_TRUE(stopped.ok);
    shortcuts = std::make_unique<PortalShortcuts>(
        "lumo_test_stall", std::vector<PortalShortcuts::Shortcut>{{"lumo-stall-test", "Show", ""}},
        [&](std::string id) {
          std::lock_guard lock(presses.mutex);
          presses.ids.push_back(std::move(id));
        },
        std::string{}, timing);
    EXPECT_EQ(shortcuts->waitUntilSettled(kWait), PortalShortcuts::State::failed);
    const std::string stalled = summonHealth();
    EXPECT_THAT(stalled, ::testing::HasSubstr("the summon key is not bound")) << stalled;
    EXPECT_THAT(stalled, ::testing::Not(::testing::HasSubstr("summon key through"))) << stalled;
  }
  QElapsedTimer since;
  since.start();
  // A stalled request's answer, its retries and the back-off: well within this.
  constexpr int kBound = 30000;
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return shortcuts->state() == PortalShortcuts::State::bound; }, kBound))
      << shortcuts->error();
  std::printf("stalled at launch: bound %lld ms after the portal went on\n",
              static_cast<long long>(since.elapsed()));
  EXPECT_THAT(summonHealth(), ::testing::HasSubstr("summon key through GlobalShortcuts portal"));
  const auto pressed = [&] {
    const QDeadlineTimer deadline(kBound);
    const auto before = presses.taken().size();
    while (presses.taken().size() == before && !deadline.hasExpired()) {
      KdeSession::press("lumo_test_stall", "lumo-stall-test");
      (void)QTest::qWaitFor([&] { return presses.taken().size() > before; }, 2000);
    }
    return presses.taken().size() > before;
  };
  EXPECT_TRUE(pressed()) << "no press arrived once bound";

  {
    Stopped stopped(*portal);
    ASSERT_TRUE(stopped.ok);
    const std::string stalled = summonHealth();
    EXPECT_THAT(stalled, ::testing::HasSubstr("the summon key is not bound")) << stalled;
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return text::contains(summonHealth(), "summon key through GlobalShortcuts portal"); },
      kBound));
  EXPECT_TRUE(pressed()) << "no press arrived after the mid-session stall";
}

TEST(PortalShortcuts, WithoutAPortalItFailsAndSaysWhy) {
  PortalShortcuts shortcuts(
      "lumo_test", {{"x", "x", ""}}, [](std::string) {}, "unix:path=/nonexistent/lumo-test-bus");
  EXPECT_EQ(shortcuts.waitUntilSettled(kWait), PortalShortcuts::State::failed);
  EXPECT_FALSE(shortcuts.error().empty());
}

}  // namespace
}  // namespace lumo
