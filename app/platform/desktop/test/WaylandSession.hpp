#pragma once
// The test compositor (headless sway, scripts/test-session) as a Wayland test sees it: the
// environment that puts what a test starts on it, and focus moves through its IPC, as the
// window manager makes them; and the set-up every test on it shares.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/QtApp.hpp"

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

  // A window of an X client on sway's XWayland, off the accessibility bus as most X
  // programs are: xmessage saying `words`, titled `title`. Started as the display's owner
  // when that is another uid (its X server lets only that uid in). Null without XWayland.
  static std::unique_ptr<QProcess> xWindow(const QString& title, const QString& words) {
    const char* display = std::getenv("LUMO_TEST_SWAY_X_DISPLAY");
    if (!display || !*display) return nullptr;
    QStringList command{"env", QString("DISPLAY=") + display, "xmessage", "-title", title, words};
    if (const char* uid = std::getenv("LUMO_TEST_SWAY_X_USER"))
      command = QStringList{"setpriv", QString("--reuid=") + uid, QString("--regid=") + uid,
                            "--clear-groups"} +
                command;
    auto process = std::make_unique<QProcess>();
    process->start(command.takeFirst(), command);
    if (!process->waitForStarted()) return nullptr;
    return process;
  }

  // The environment that puts a program on sway's XWayland as an X client on this session's
  // accessibility bus, as an X program of the session is: its toolkit on X, the display's
  // owner letting this uid in first (its X server lets only that uid in). Empty without
  // XWayland.
  static std::optional<QProcessEnvironment> xClientEnvironment() {
    const char* display = std::getenv("LUMO_TEST_SWAY_X_DISPLAY");
    if (!display || !*display) return std::nullopt;
    if (const char* uid = std::getenv("LUMO_TEST_SWAY_X_USER"); uid && !letInAs(display, uid))
      return std::nullopt;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("GDK_BACKEND", "x11");
    env.remove("WAYLAND_DISPLAY");
    return env;
  }

  // Runs a sway command (criteria and all, "[pid=12] focus"); true when sway did it.
  static bool sway(const QString& command) {
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-s", QString::fromStdString(swaySocket()), command});
    return swaymsg.waitForFinished(30000) && swaymsg.exitStatus() == QProcess::NormalExit &&
           swaymsg.exitCode() == 0;
  }

 private:
  // As the display's owner (uid `uid`), adds this process's user to the display's local
  // users, as `xhost +si:localuser:<user>` does.
  static bool letInAs(const char* display, const char* uid) {
    const passwd* me = getpwuid(getuid());
    if (!me) return false;
    const std::string address = std::string("localuser") + '\0' + me->pw_name;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      const auto id = static_cast<uid_t>(std::atoi(uid));
      if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)
        _exit(1);
      xcb_connection_t* x = xcb_connect(display, nullptr);
      if (xcb_connection_has_error(x)) _exit(2);
      xcb_generic_error_t* error = xcb_request_check(
          x, xcb_change_hosts_checked(x, XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED,
                                      static_cast<std::uint16_t>(address.size()),
                                      reinterpret_cast<const std::uint8_t*>(address.data())));
      _exit(error ? 3 : 0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

// The fixture of a test on the compositor: skips without it, keeps this process's own Qt
// off every display (it draws nothing) and puts what it starts on the compositor. Unless
// the fixture leaves the seat untouched, the accessibility bus is switched on and a virtual
// keyboard sits on the seat: sway makes a window active only while its seat has one.
class WaylandTest : public ::testing::Test {
 protected:
  enum class Seat { untouched, taken };
  explicit WaylandTest(Seat seat = Seat::taken) : seat_(seat) {}

  // A fixture's own SetUp calls it first and goes on only when ready().
  void SetUp() override {
    if (WaylandSession::socket().empty())
      GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, scripts/run-tests)";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qtApp();
    WaylandSession::enterForChildren();
    if (seat_ == Seat::untouched) return;
    a11y = std::make_unique<A11yEnabled>();
    ASSERT_TRUE(a11y->ok()) << "the accessibility bus does not answer";
    keyboard = std::make_unique<VirtualKeyboard>(WaylandSession::socket());
    ASSERT_TRUE(keyboard->isAvailable()) << keyboard->error();
  }
  // False when SetUp skipped the test or failed.
  static bool ready() { return !IsSkipped() && !HasFatalFailure(); }

  std::unique_ptr<A11yEnabled> a11y;
  std::unique_ptr<VirtualKeyboard> keyboard;

 private:
  const Seat seat_;
};

}  // namespace lumo::test
