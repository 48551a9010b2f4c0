#pragma once
// The test GNOME Shell desktop (headless, in a D-Bus session of its own, started once per
// suite by scripts/test-session) as a portal test sees it: this process joins that session's
// bus, accessibility bus and XWayland display, as Lumo does on GNOME; what it starts runs as
// native Wayland clients there. And the portal's prompt, answered through its real buttons.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/platform/portal/test/GnomeVariables.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo::test {

struct GnomeDesktop : GnomeVariables {
  // The desktop has finished starting (its ready marker, when the session names one).
  static bool awaitReady() {
    const QString marker = QString::fromStdString(variable("LUMO_TEST_GNOME_READY"));
    const QDeadlineTimer deadline(180000);  // a loaded machine starts GNOME slowly
    while (!marker.isEmpty() && !QFileInfo::exists(marker)) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(200);
    }
    return true;
  }

  // This process on the desktop's buses (before anything opens a connection), its own Qt
  // on the desktop's XWayland as Lumo's is there, so its clipboard is the desktop's.
  static void enter() {
    setenv("DBUS_SESSION_BUS_ADDRESS", bus().c_str(), 1);
    // Found through that bus, as in a desktop session (Qt ignores one named here).
    unsetenv("AT_SPI_BUS_ADDRESS");
    if (!display().empty()) {
      setenv("DISPLAY", display().c_str(), 1);
      setenv("XAUTHORITY", xauthority().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
      unsetenv("DISPLAY");
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
  }

  // What this process starts from now on: native Wayland clients of the desktop, exposed
  // on its accessibility bus.
  static void enterForChildren() {
    setenv("WAYLAND_DISPLAY", socket().c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    unsetenv("SWAYSOCK");
    unsetenv("DISPLAY");
  }
};

// Answers the desktop's next prompt through its real dialog, as the operator would: from
// the event loop (the portal call waits in a nested one), it looks on the accessibility bus
// for the showing window titled `title`, ticks its check boxes named in `ticks` and presses
// its push button labelled `button` once that is enabled. Up to `times` prompts, each once
// the one before has gone.
class PromptAnswer {
 public:
  PromptAnswer(QString title, QStringList ticks, QString button, int times = 1)
      : title_(std::move(title)),
        ticks_(std::move(ticks)),
        button_(std::move(button)),
        times_(times) {
    timer_.setInterval(250);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
  }
  ~PromptAnswer() { jobs_.close(); }
  PromptAnswer(const PromptAnswer&) = delete;
  PromptAnswer& operator=(const PromptAnswer&) = delete;

  // Whether the button was pressed, and how many prompts were answered.
  bool answered() const { return state_->answers > 0; }
  int answers() const { return state_->answers; }
  // Whether a prompt has shown (with `times` 0 nothing is pressed: it only watches).
  bool seen() const { return state_->seen; }

 private:
  struct State {
    std::atomic<int> answers = 0;
    // An answered dialog may still show a moment: the next prompt is another window. Only
    // the looking job touches it.
    std::string answeredWindow;
    std::atomic<bool> looking = false;
    std::atomic<bool> seen = false;
  };
  void look();

  QString title_;
  QStringList ticks_;
  QString button_;
  int times_;
  QTimer timer_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  AtSpiJobScope jobs_;
};

// A person's keys on the desktop, for what the test does as the operator (leaving the
// overview the shell starts in): mutter's own remote-desktop interface, the one its portal
// serves, which asks nobody.
class ShellKeys {
 public:
  ShellKeys() {
    const QDBusReply<QDBusObjectPath> created =
        mutter("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop")
            .call("CreateSession");
    if (!created.isValid()) return;
    session_ = created.value().path();
    ok_ = session().call("Start").type() == QDBusMessage::ReplyMessage;
  }
  ~ShellKeys() {
    if (!session_.isEmpty()) session().call("Stop");
  }
  ShellKeys(const ShellKeys&) = delete;
  ShellKeys& operator=(const ShellKeys&) = delete;

  bool ok() const { return ok_; }
  bool key(uint keysym, bool down) {
    return session().call("NotifyKeyboardKeysym", keysym, down).type() ==
           QDBusMessage::ReplyMessage;
  }
  bool tap(uint keysym) { return key(keysym, true) && key(keysym, false); }
  // Alt+Tab, as a person switches windows: the most recent other window comes forward.
  bool switchWindow() {
    constexpr uint altL = 0xffe9, tab = 0xff09;
    const bool done = key(altL, true) && tap(tab);
    return key(altL, false) && done;
  }

  // The shell starts in its overview, where no window has the focus: Escape leaves it.
  bool leaveOverview() {
    QDBusInterface shell("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell");
    if (!shell.property("OverviewActive").toBool()) return true;
    return tap(0xff1b) &&
           QTest::qWaitFor([&] { return !shell.property("OverviewActive").toBool(); }, 30000);
  }

 private:
  static QDBusInterface mutter(const QString& path, const QString& interface) {
    return QDBusInterface("org.gnome.Mutter.RemoteDesktop", path, interface);
  }
  QDBusInterface session() const {
    return mutter(session_, "org.gnome.Mutter.RemoteDesktop.Session");
  }

  QString session_;
  bool ok_ = false;
};

// Switches the accessibility bus on, the desktop prepared, and this process on it.
class GnomePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GnomeDesktop::socket().empty() || GnomeDesktop::bus().empty())
      GTEST_SKIP() << "needs the test GNOME desktop (LUMO_TEST_GNOME_WAYLAND_DISPLAY, "
                      "LUMO_TEST_GNOME_BUS; scripts/run-tests)";
    ASSERT_TRUE(GnomeDesktop::awaitReady()) << "the test GNOME desktop never became ready";
    GnomeDesktop::enter();
    qtApp();
    GnomeDesktop::enterForChildren();
    a11y = std::make_unique<A11yEnabled>();
    ASSERT_TRUE(a11y->ok()) << "the desktop's accessibility bus does not answer";
    // A keyboard on the seat while the test runs: without one no window is ever active.
    keys = std::make_unique<ShellKeys>();
    ASSERT_TRUE(keys->ok()) << "no keyboard on the desktop's seat";
    ASSERT_TRUE(keys->leaveOverview()) << "the shell stays in its overview";
  }
  static bool ready() { return !IsSkipped() && !HasFatalFailure(); }

  std::unique_ptr<A11yEnabled> a11y;
  std::unique_ptr<ShellKeys> keys;
};

}  // namespace lumo::test
