#pragma once
// The test GNOME Shell desktop (headless, in a D-Bus session of its own, started once per
// suite by scripts/test-session) as a portal test sees it: this process joins that session's
// bus, accessibility bus and XWayland display, as Lumo does on GNOME; what it starts runs as
// native Wayland clients there. And the portal's prompt, answered through its real buttons.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo::test {

struct GnomeSession {
  // Empty outside `make test`: the tests skip.
  static std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }
  static std::string socket() { return variable("LUMO_TEST_GNOME_WAYLAND_DISPLAY"); }
  static std::string bus() { return variable("LUMO_TEST_GNOME_BUS"); }
  static std::string display() { return variable("LUMO_TEST_GNOME_DISPLAY"); }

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

  // The cookie of the desktop's XWayland: mutter writes it beside its Wayland socket.
  static std::string xauthority() {
    const QFileInfo socketFile(QString::fromStdString(socket()));
    const QStringList cookies =
        socketFile.dir().entryList({".mutter-Xwaylandauth.*"}, QDir::Files | QDir::Hidden);
    if (cookies.isEmpty()) return variable("XAUTHORITY");
    return socketFile.dir().filePath(cookies.first()).toStdString();
  }

  // This process on the desktop's buses (before anything opens a connection), its own Qt
  // on the desktop's XWayland as Lumo's is there, so its clipboard is the desktop's.
  static void enter() {
    setenv("DBUS_SESSION_BUS_ADDRESS", bus().c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    QDBusInterface a11y("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                        QDBusConnection::sessionBus());
    const QDBusReply<QString> address = a11y.call("GetAddress");
    if (address.isValid()) setenv("AT_SPI_BUS_ADDRESS", address.value().toUtf8().constData(), 1);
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
// the event loop (the portal call waits in a nested one), it looks for a push button named
// one of `buttons` on the accessibility bus and presses it.
class PromptAnswer {
 public:
  explicit PromptAnswer(QStringList buttons) : buttons_(std::move(buttons)) {
    timer_.setInterval(250);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
  }
  ~PromptAnswer() { jobs_.close(); }
  PromptAnswer(const PromptAnswer&) = delete;
  PromptAnswer& operator=(const PromptAnswer&) = delete;

  // The name of the button pressed; empty until then.
  QString pressed() const {
    std::lock_guard lock(state_->mutex);
    return state_->pressed;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    QString pressed;
    bool looking = false;
  };
  void look();

  QStringList buttons_;
  QTimer timer_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  AtSpiJobScope jobs_;
};

// Switches the accessibility bus on, the desktop prepared, and this process on it.
class GnomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GnomeSession::socket().empty() || GnomeSession::bus().empty())
      GTEST_SKIP() << "needs the test GNOME desktop (LUMO_TEST_GNOME_WAYLAND_DISPLAY, "
                      "LUMO_TEST_GNOME_BUS; scripts/run-tests)";
    ASSERT_TRUE(GnomeSession::awaitReady()) << "the test GNOME desktop never became ready";
    GnomeSession::enter();
    qtApp();
    GnomeSession::enterForChildren();
    a11y = std::make_unique<A11yEnabled>();
    ASSERT_TRUE(a11y->ok()) << "the desktop's accessibility bus does not answer";
  }
  static bool ready() { return !IsSkipped() && !HasFatalFailure(); }

  std::unique_ptr<A11yEnabled> a11y;
};

}  // namespace lumo::test
