// Health on the test KWin: the desktop probe finds ScreenShot2 (waiting for the launcher,
// then live) and the shortcut portal.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "app/platform/autostart/Launcher.hpp"
#include "app/platform/kde/KWinWindowCapture.hpp"
#include "app/platform/kde/test/KdeSession.hpp"
#include "app/platform/reach/DesktopProbe.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::KdeSession;

using KdeReachTest = test::KdeTest;

TEST_F(KdeReachTest, TheProbeFindsScreenShot2AndTheShortcutPortal) {
  if (!ready()) return;
  const fs::path entry =
      KdeSession::applications() / ("lumo-kde-reach-" + std::to_string(getpid()) + ".desktop");
  KWinWindowCapture capture;
  // An earlier test's entry for this program may still be in KWin's cache for a moment.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.mayCapture(); }, 60000));

  DesktopFacts facts = DesktopProbe::read(true);
  // The portal's KDE back-end may still be starting on a loaded machine: the probe then says
  // the keys are pending (not missing), and a later read finds them.
  QTest::qWaitFor(
      [&] {
        if (!facts.keysPending) return true;
        facts = DesktopProbe::read(true);
        return !facts.keysPending;
      },
      60000);
  EXPECT_FALSE(facts.keysPending);
  EXPECT_EQ(facts.desktop, DesktopFacts::Desktop::kde);
  EXPECT_EQ(facts.capture, "KWin ScreenShot2");
  EXPECT_EQ(facts.captureState, DesktopFacts::Capture::permissionPending);
  EXPECT_EQ(facts.summonKey, "GlobalShortcuts portal");
  EXPECT_EQ(facts.keys, "RemoteDesktop portal");  // KDE's portal offers a keyboard

  ASSERT_TRUE(Launcher::install(entry, fs::read_symlink("/proc/self/exe")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return DesktopProbe::read(true).captureState == DesktopFacts::Capture::live; }, 60000));
  fs::remove(entry);

  // Another desktop's session bus has neither.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumo-test-bus", 1);
  facts = DesktopProbe::read(true);
  EXPECT_EQ(facts.capture, std::nullopt);
  EXPECT_EQ(facts.captureState, DesktopFacts::Capture::none);
  EXPECT_EQ(facts.summonKey, std::nullopt);
}

}  // namespace
}  // namespace lumo
