#pragma once
// The test KWin (scripts/test-session) as a KDE test sees it: this process and what it
// starts are put on KWin's Wayland socket and session bus, as a Plasma login session would.
#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/testing/QtApp.hpp"
#include "app/testing/ShownNames.hpp"

namespace lumo::test {

struct KdeSession {
  static std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
  }
  static std::string bus() { return env("LUMO_TEST_KDE_BUS"); }
  static std::string socket() { return env("LUMO_TEST_KDE_WAYLAND_DISPLAY"); }
  // Presses the shortcut `id` of KGlobalAccel's component `component` as a key press
  // would. False when the component does not hold it.
  static bool press(const std::string& component, const std::string& id);
  // KWin's XWayland display (":N") and the cookie file its X clients need, once KWin has
  // named them (test-session); empty without XWayland.
  static std::string xDisplay();
  static std::string xAuthority();
  // Runs `script` (KWin's JavaScript) in KWin, as a KWin script a person installed would.
  static bool runScript(const std::string& script);
  // Asks KWin to make the window of process `pid` active, as a person clicking it or a
  // pager does.
  static bool activate(int pid) {
    return runScript("for (const c of workspace.clientList()) if (c.pid == " + std::to_string(pid) +
                     ") workspace.activeClient = c;");
  }

  // Makes the window of process `pid` active as a pager does, again while KWin does not say
  // it is (a window just mapped may not take it yet). False when it never became active.
  static bool toFront(int pid, int wait = 60000) {
    return QTest::qWaitFor(
        [&] {
          if (isActive(pid)) return true;
          activate(pid);
          return QTest::qWaitFor([&] { return isActive(pid); }, 3000);
        },
        wait);
  }

  // What a program started into this session (the real `lumo`) needs to find it.
  static std::map<QString, QString> programEnvironment() {
    return {{"WAYLAND_DISPLAY", QString::fromStdString(socket())},
            {"DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus())},
            {"XDG_SESSION_TYPE", "wayland"},
            {"XDG_CURRENT_DESKTOP", "KDE"}};
  }
  // The same for the real `lumo` whose surfaces a test reads on the accessibility bus: Qt on
  // KWin's socket, its accessibility on as a Plasma session has it; without `DISPLAY`
  // (lumoRemoved()), so nothing of it goes to XWayland.
  static std::map<QString, QString> lumoEnvironment() {
    auto env = programEnvironment();
    env["QT_QPA_PLATFORM"] = "wayland";
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    return env;
  }
  static std::vector<QString> lumoRemoved() { return {"DISPLAY"}; }

  // The suite's applications folder, which KWin reads too.
  static std::filesystem::path applications() {
    return std::filesystem::path(env("XDG_DATA_HOME")) / "applications";
  }
};

// Skips without the test KWin, waits until it is up, and enters its session. This
// process's own Qt draws nothing; probes it starts go on KWin, on that session's
// accessibility bus (started on first use, as in a Plasma session).
class KdeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (KdeSession::bus().empty())
      GTEST_SKIP() << "needs the test KWin (LUMO_TEST_KDE_BUS, scripts/run-tests)";
    const std::filesystem::path ready = KdeSession::env("LUMO_TEST_KDE_READY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qtApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ready); }, 120000))
        << "KWin did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", KdeSession::bus().c_str(), 1);
    setenv("WAYLAND_DISPLAY", KdeSession::socket().c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    setenv("GDK_BACKEND", "wayland", 1);
    unsetenv("NO_AT_BRIDGE");
    unsetenv("DISPLAY");
  }
  static bool ready() { return !IsSkipped() && !HasFatalFailure(); }
};

}  // namespace lumo::test
