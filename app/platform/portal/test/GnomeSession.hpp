#pragma once
// The GNOME test desktop (headless GNOME Shell, scripts/test-gnome) as a GNOME test sees it:
// its own D-Bus session, where this whole test program moves, the environment that puts
// what a test starts on it, and a person's hand on its dialogs.
// glib's headers before Qt's: Qt's `signals` macro breaks glib.
#include <atspi/atspi.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/platform/portal/test/GnomeVariables.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/ShownNames.hpp"

namespace lumo::test {

struct GnomeSession : GnomeVariables {
  // The folder the desktop's portals take for the operator's home.
  static std::filesystem::path home() {
    return std::filesystem::path(socket()).parent_path() / "home";
  }

  // The shell starts in the background with the suite: generous, it may be slow to start
  // on a loaded machine.
  static bool waitReady() {
    const std::string marker = variable("LUMO_TEST_GNOME_READY");
    return QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 180000);
  }

  // This process on the desktop's own bus (before anything here opens the session bus,
  // the accessibility bus or the keyring), and its children on the desktop, as a GNOME
  // Wayland login session starts them.
  static void enter() {
    setenv("DBUS_SESSION_BUS_ADDRESS", bus().c_str(), 1);
    setenv("WAYLAND_DISPLAY", socket().c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("GDK_BACKEND", "wayland", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    unsetenv("SWAYSOCK");
    unsetenv("QT_QPA_PLATFORM");
    // The XWayland display stays reachable, as in a GNOME session, for X11 clients.
    if (!display().empty()) {
      setenv("DISPLAY", display().c_str(), 1);
      setenv("XAUTHORITY", xauthority().c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
};

// Presses keys on the desktop through mutter's own remote-desktop interface, the one its
// portal serves, without the portal's prompt: a person's keyboard for the tests.
class ShellKeyboard {
 public:
  // A loaded desktop may leave a call unanswered for a while (measured: mutter gave no
  // answer to CreateSession within 10 s at load ~50), so a session that did not come up is
  // asked for again, with a fresh one, until `milliseconds` have passed.
  explicit ShellKeyboard(int milliseconds = 90000) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (int attempt = 1; !connect(); ++attempt) {
      std::fprintf(stderr, "the shell's keyboard, attempt %d: %s\n", attempt, error_.c_str());
      if (std::chrono::steady_clock::now() >= deadline) return;
      QTest::qWait(1000);
    }
  }
  ~ShellKeyboard() {
    stop();
    if (bus_) g_object_unref(bus_);
  }
  ShellKeyboard(const ShellKeyboard&) = delete;
  ShellKeyboard& operator=(const ShellKeyboard&) = delete;

  bool ok() const { return ok_; }
  // Presses or releases the key of `keysym` (0xff0d: Return, 0xffe9: Alt, 0xff09: Tab).
  bool key(unsigned keysym, bool down) {
    GVariant* done = call(session_.c_str(), kSession, "NotifyKeyboardKeysym",
                          g_variant_new("(ub)", keysym, down));
    if (done) g_variant_unref(done);
    return done != nullptr;
  }
  bool tap(unsigned keysym) { return key(keysym, true) && key(keysym, false); }
  // Types printable ASCII `pauseMs` apart, as a person does; false at the first other
  // character or key refused. A printable character's keysym is its own; mutter adds the
  // Shift it needs.
  bool type(const std::string& text, int pauseMs) {
    for (const unsigned char c : text) {
      if (c < 0x20 || c > 0x7e || !tap(c)) return false;
      QTest::qWait(pauseMs);
    }
    return true;
  }
  // Alt+Tab, as a person switches to the application they used before, at a person's pace:
  // keys sent at once reach the shell before its switcher has taken the keyboard.
  bool switchApplication() {
    if (!key(0xffe9, true)) return false;
    QTest::qWait(100);
    const bool tabbed = tap(0xff09);
    QTest::qWait(300);
    return key(0xffe9, false) && tabbed;
  }

 private:
  static constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
  // A call unanswered this long is given up (a key's, which may still land, is never sent
  // again).
  static constexpr int kCallTimeoutMs = 30000;

  bool connect() {
    GVariant* created = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                             "CreateSession", nullptr);
    if (!created) return false;
    const gchar* path = nullptr;
    g_variant_get(created, "(&o)", &path);
    session_ = path;
    g_variant_unref(created);
    GVariant* started = call(session_.c_str(), kSession, "Start", nullptr);
    if (started) g_variant_unref(started);
    ok_ = started != nullptr;
    // A session whose start went unanswered may still start: stopped, it holds nothing.
    if (!ok_) stop();
    return ok_;
  }
  void stop() {
    if (session_.empty()) return;
    if (GVariant* stopped = call(session_.c_str(), kSession, "Stop", nullptr, 5000))
      g_variant_unref(stopped);
    session_.clear();
  }
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* args,
                 int timeout = kCallTimeoutMs) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.gnome.Mutter.RemoteDesktop", path,
                                                  interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, &error);
    if (error) {
      error_ = std::string(method) + ": " + error->message;
      g_error_free(error);
    }
    return reply;
  }
  GDBusConnection* bus_ = nullptr;
  std::string session_;
  std::string error_;
  bool ok_ = false;
};

// Whether an element of the shell's, showing on screen, is one `pick` takes (given it with
// its name); `pick` may act on it, and says whether it did.
inline bool inShell(const std::function<bool(AtspiAccessible*, const std::string&)>& pick) {
  return AtSpiWorker::shared().call([&] {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    bool done = false;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !done; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      gchar* name = atspi_accessible_get_name(app, nullptr);
      const bool shell = name && std::string(name) == "gnome-shell";
      g_free(name);
      if (shell) {
        // Breadth-bounded walk: the shell's tree is a few hundred nodes.
        std::vector<AtspiAccessible*> queue{app};
        for (std::size_t n = 0; n < queue.size() && n < 5000 && !done; ++n) {
          AtspiAccessible* a = queue[n];
          gchar* text = atspi_accessible_get_name(a, nullptr);
          AtspiStateSet* states = atspi_accessible_get_state_set(a);
          if (text && states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING))
            done = pick(a, text);
          g_free(text);
          if (states) g_object_unref(states);
          const int children = atspi_accessible_get_child_count(a, nullptr);
          for (int c = 0; c < children; ++c)
            if (AtspiAccessible* child = atspi_accessible_get_child_at_index(a, c, nullptr))
              queue.push_back(child);
        }
        for (std::size_t n = 1; n < queue.size(); ++n) g_object_unref(queue[n]);
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return done;
  });
}

inline bool isShellButton(AtspiAccessible* a, const std::string& name, const std::string& label) {
  return name == label && atspi_accessible_get_role(a, nullptr) == ATSPI_ROLE_PUSH_BUTTON;
}

// The shell's button labelled `label`, showing on screen, is given the keyboard focus:
// its dialogs expose no press action, so a person's Return does the rest.
inline bool focusShellButton(const std::string& label) {
  return inShell([&](AtspiAccessible* a, const std::string& name) {
    if (!isShellButton(a, name, label)) return false;
    AtspiComponent* component = atspi_accessible_get_component_iface(a);
    const bool focused = component && atspi_component_grab_focus(component, nullptr);
    if (component) g_object_unref(component);
    return focused;
  });
}
inline bool shellShowsButton(const std::string& label) {
  return inShell(
      [&](AtspiAccessible* a, const std::string& name) { return isShellButton(a, name, label); });
}
// The shell shows `words` on screen, in a label or any element's name.
inline bool shellShows(const std::string& words) {
  return inShell([&](AtspiAccessible*, const std::string& name) {
    return name.find(words) != std::string::npos;
  });
}

// Answers the shell's dialog as a person does: waits for its button, focuses it, presses
// Return. False when no such button showed in time.
inline bool answerShellDialog(const std::string& label, int milliseconds = 60000) {
  if (!QTest::qWaitFor([&] { return focusShellButton(label); }, milliseconds)) return false;
  ShellKeyboard keyboard;
  return keyboard.ok() && keyboard.tap(0xff0d);
}

// Alt+Tab until the process's window is in front, leaving each switch time to land.
inline bool bringToFront(ShellKeyboard& keyboard, int pid, int milliseconds = 90000) {
  return QTest::qWaitFor(
      [&] {
        if (isActive(pid)) return true;
        keyboard.switchApplication();
        return QTest::qWaitFor([&] { return isActive(pid); }, 3000);
      },
      milliseconds);
}

// A call on the desktop's session bus, as an application makes it; false when unanswered.
inline bool callOnDesktop(const char* name, const char* path, const char* interface,
                          const char* method, GVariant* args, std::string* error = nullptr) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &raw);
  if (raw && error) *error = raw->message;
  if (raw) g_error_free(raw);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  return reply != nullptr;
}

// The operator's yes to the desktop's screenshot dialog, as the desktop stores it.
inline bool allowScreenshots() {
  const gchar* yes[] = {"yes", nullptr};
  return callOnDesktop("org.freedesktop.impl.portal.PermissionStore",
                       "/org/freedesktop/impl/portal/PermissionStore",
                       "org.freedesktop.impl.portal.PermissionStore", "SetPermission",
                       g_variant_new("(sbss^as)", "screenshot", TRUE, "screenshot", "", yes));
}

// A banner of the shell's at the top centre, as an installed GTK application's notification
// brings it (through the shell's own daemon; the test desktop runs no other).
inline bool notifyOnDesktop(const char* title, const char* body, std::string* error = nullptr) {
  GVariantBuilder notification;
  g_variant_builder_init(&notification, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&notification, "{sv}", "title", g_variant_new_string(title));
  g_variant_builder_add(&notification, "{sv}", "body", g_variant_new_string(body));
  g_variant_builder_add(&notification, "{sv}", "priority", g_variant_new_string("urgent"));
  return callOnDesktop("org.gtk.Notifications", "/org/gtk/Notifications", "org.gtk.Notifications",
                       "AddNotification",
                       g_variant_new("(ssa{sv})", "featherpad", title, &notification), error);
}

// The fixture of a test on the GNOME desktop: skips without it, waits for it, moves this
// program onto its bus, and keeps a keyboard on its seat: the headless desktop has none of
// its own, and GTK windows are active only while the seat has one. This process's own Qt
// draws nothing, or on `platform` ("xcb": the desktop's XWayland, as Lumo's own windows).
class GnomeTest : public ::testing::Test {
 protected:
  explicit GnomeTest(const char* platform = "offscreen") : platform_(platform) {}
  void SetUp() override {
    if (GnomeSession::socket().empty() || GnomeSession::bus().empty())
      GTEST_SKIP() << "needs the GNOME test desktop (LUMO_TEST_GNOME_WAYLAND_DISPLAY, "
                      "scripts/run-tests)";
    ASSERT_TRUE(GnomeSession::waitReady())
        << "GNOME Shell did not start; see its log beside " << GnomeSession::socket();
    GnomeSession::enter();
    setenv("QT_QPA_PLATFORM", platform_, 1);
    qtApp();
    unsetenv("QT_QPA_PLATFORM");
    keyboard = std::make_unique<ShellKeyboard>();
    ASSERT_TRUE(keyboard->ok()) << "mutter's remote-desktop interface does not answer";
  }
  static bool ready() { return !IsSkipped() && !HasFatalFailure(); }

  std::unique_ptr<ShellKeyboard> keyboard;

 private:
  const char* platform_;
};

}  // namespace lumo::test
