#pragma once
// The test compositor (headless sway, scripts/test-session) as a Wayland test sees it: the
// environment that puts what a test starts on it, and focus moves through its IPC, as the
// window manager makes them.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <string>

namespace lumo::test {

struct WaylandSession {
  // Empty outside `make test`: the tests skip.
  static std::string socket() {
    const char* s = std::getenv("LUMO_TEST_WAYLAND_DISPLAY");
    return s ? s : "";
  }
  static std::string swaySocket() {
    const char* s = std::getenv("LUMO_TEST_SWAYSOCK");
    return s ? s : "";
  }

  // Puts this process's children on the compositor, as a Wayland login session would:
  // no X display, toolkits on their Wayland back-ends, accessibility exposed by Qt.
  static void enterForChildren() {
    setenv("WAYLAND_DISPLAY", socket().c_str(), 1);
    setenv("SWAYSOCK", swaySocket().c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "sway", 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    unsetenv("DISPLAY");
  }

  // Runs a sway command (criteria and all, "[pid=12] focus"); true when sway did it.
  static bool sway(const QString& command) {
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-s", QString::fromStdString(swaySocket()), command});
    return swaymsg.waitForFinished(30000) && swaymsg.exitStatus() == QProcess::NormalExit &&
           swaymsg.exitCode() == 0;
  }
};

}  // namespace lumo::test
