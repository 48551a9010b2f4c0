// The real `lumo` on the test KWin: its summon shortcut, pressed in KDE's shortcut service,
// presents the day card as `lumo --summon` does.
#include <signal.h>

#include <gtest/gtest.h>

#include "app/platform/kde/test/KdeSession.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using test::KdeSession;

using KdeSummonTest = test::KdeTest;

TEST_F(KdeSummonTest, TheShortcutPressedInKdePresentsTheDayCard) {
  if (!ready()) return;
  test::TempDir dir;
  test::LaunchedLumo lumo(dir.path());
  writeFileAtomically(lumo.workspace() / "agent" / "onboarded.flag", "");
  const auto env =
      lumo.environment(false,
                       {{"WAYLAND_DISPLAY", QString::fromStdString(KdeSession::socket())},
                        {"DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(KdeSession::bus())},
                        {"XDG_SESSION_TYPE", "wayland"},
                        {"XDG_CURRENT_DESKTOP", "KDE"}},
                       {"DISPLAY"});
  QProcess& running = lumo.spawn(env);
  ASSERT_TRUE(lumo.waitForOutput(running, "bound through the portal: lumo_summon", 120000))
      << lumo.output(running).toStdString();
  EXPECT_FALSE(lumo.output(running).contains("day card asked for"));

  ASSERT_TRUE(KdeSession::press("lumo_summon", "summon"));
  EXPECT_TRUE(lumo.waitForOutput(running, "day card asked for (90 s, summoned)", 60000))
      << lumo.output(running).toStdString();
  EXPECT_TRUE(lumo.output(running).contains("shortcut portal says the summon key was pressed"));
  ASSERT_EQ(running.state(), QProcess::Running) << lumo.output(running).toStdString();
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(test::LaunchedLumo::exitedCleanly(running)) << lumo.output(running).toStdString();
}

}  // namespace
}  // namespace lumo
