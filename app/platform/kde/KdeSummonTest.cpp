// The real `lumo` on the test KWin: its summon shortcut, pressed in KDE's shortcut service,
// presents the day card as `lumo --summon` does.
#include <signal.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/platform/kde/test/KdeSession.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using test::KdeSession;

// The real `lumo`, onboarded, started into the test KWin's session until its summon key is
// bound through the portal; then the key pressed in KGlobalAccel as a person presses it.
class KdeSummonTest : public test::KdeTest {
 protected:
  QProcess* launch(const std::map<QString, QString>& extra, const std::vector<QString>& removed) {
    writeFileAtomically(lumo_.workspace() / "agent" / "onboarded.flag", "");
    QProcess& running = lumo_.spawn(lumo_.environment(false, extra, removed));
    if (!lumo_.waitForOutput(running, "bound through the portal: lumo_summon", 120000)) {
      ADD_FAILURE() << "the summon key was never bound: " << said(running);
      return nullptr;
    }
    return &running;
  }
  // The key pressed: the day card is asked for as `lumo --summon` asks for it.
  void pressPresentsTheDayCard(QProcess& running) {
    ASSERT_TRUE(KdeSession::press("lumo_summon", "summon"));
    EXPECT_TRUE(lumo_.waitForOutput(running, "day card asked for (90 s, summoned)", 60000))
        << said(running);
    EXPECT_TRUE(lumo_.output(running).contains("shortcut portal says the summon key was pressed"))
        << said(running);
    ASSERT_EQ(running.state(), QProcess::Running) << said(running);
    ::kill(pid_t(running.processId()), SIGTERM);
    EXPECT_TRUE(test::LaunchedLumo::exitedCleanly(running)) << said(running);
  }
  std::string said(QProcess& running) { return lumo_.output(running).toStdString(); }

  test::TempDir dir_;
  test::LaunchedLumo lumo_{dir_.path()};
};

TEST_F(KdeSummonTest, TheShortcutPressedInKdePresentsTheDayCard) {
  if (!ready()) return;
  QProcess* running = launch(KdeSession::programEnvironment(), {"DISPLAY"});
  ASSERT_TRUE(running);
  EXPECT_FALSE(lumo_.output(*running).contains("day card asked for"));
  pressPresentsTheDayCard(*running);
}

// xdotool on KWin's XWayland display: its output, trimmed; empty when it failed.
std::string xdotool(const std::string& display, const QStringList& arguments) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  tool.setProcessEnvironment(env);
  tool.start("xdotool", arguments);
  if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return {};
  return tool.readAllStandardOutput().trimmed().toStdString();
}

// The person works in a native window, switches to an X program (XWayland) and presses the
// summon key there: the day card is presented, and the X program was in front at the press.
TEST_F(KdeSummonTest, TheShortcutPressedOverAnXClientPresentsTheDayCard) {
  if (!ready()) return;
  const std::string display = KdeSession::xDisplay();
  if (display.empty()) GTEST_SKIP() << "the test KWin runs no XWayland (scripts/test-session)";
  if (QStandardPaths::findExecutable("xdotool").isEmpty())
    GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
  test::Probe native({"--title", "Native notes", "--entry", "agenda"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(native.ok());

  auto withX = KdeSession::programEnvironment();
  withX["DISPLAY"] = QString::fromStdString(display);
  QProcess* running = launch(withX, {});
  ASSERT_TRUE(running);

  QProcess unseen;
  QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
  x.insert("DISPLAY", QString::fromStdString(display));
  x.remove("WAYLAND_DISPLAY");
  unseen.setProcessEnvironment(x);
  unseen.start("xmessage", {"-title", "Unseen terminal", "make -j3"});
  ASSERT_TRUE(unseen.waitForStarted());
  // The switch to it, as a pager asks KWin for it; KWin says which X window is active.
  std::string window;
  const bool front = QTest::qWaitFor(
      [&] {
        if (window.empty()) window = xdotool(display, {"search", "--name", "Unseen terminal"});
        if (window.empty()) return false;
        window = window.substr(0, window.find('\n'));
        if (xdotool(display, {"getactivewindow"}) == window) return true;
        xdotool(display, {"windowactivate", QString::fromStdString(window)});
        return false;
      },
      60000);
  ASSERT_TRUE(front) << "the X program never became active";

  pressPresentsTheDayCard(*running);
  unseen.kill();
  unseen.waitForFinished();
}

}  // namespace
}  // namespace lumo
