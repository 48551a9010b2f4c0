// The summon shortcut on the test KWin: registered through the desktop portal's KDE back-end
// into KWin's KGlobalAccel, and pressed through KGlobalAccel itself, which reaches us as the
// portal's Activated signal.
#include "app/platform/kde/PortalShortcuts.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <mutex>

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

TEST(PortalShortcuts, WithoutAPortalItFailsAndSaysWhy) {
  PortalShortcuts shortcuts(
      "lumo_test", {{"x", "x", ""}}, [](std::string) {}, "unix:path=/nonexistent/lumo-test-bus");
  EXPECT_EQ(shortcuts.waitUntilSettled(kWait), PortalShortcuts::State::failed);
  EXPECT_FALSE(shortcuts.error().empty());
}

}  // namespace
}  // namespace lumo
