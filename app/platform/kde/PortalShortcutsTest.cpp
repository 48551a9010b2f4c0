// The summon shortcut on the test KWin: registered through the desktop portal's KDE back-end
// into KWin's KGlobalAccel, and pressed through KGlobalAccel itself, which reaches us as the
// portal's Activated signal.
#include "app/platform/kde/PortalShortcuts.hpp"

// glib's headers before Qt's: Qt's `signals` macro breaks glib.
#include "app/platform/kde/KdeBus.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <QDeadlineTimer>
#include <QTest>
#include <mutex>
#include <optional>

#include "app/platform/kde/test/KdeSession.hpp"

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

TEST(PortalShortcuts, WithoutAPortalItFailsAndSaysWhy) {
  PortalShortcuts shortcuts(
      "lumo_test", {{"x", "x", ""}}, [](std::string) {}, "unix:path=/nonexistent/lumo-test-bus");
  EXPECT_EQ(shortcuts.waitUntilSettled(kWait), PortalShortcuts::State::failed);
  EXPECT_FALSE(shortcuts.error().empty());
}

}  // namespace
}  // namespace lumo
