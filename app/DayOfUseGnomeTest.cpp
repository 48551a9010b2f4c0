// The day of use on the GNOME test desktop (WaylandDay.hpp): the real `lumo` as a GNOME
// session starts it (on XWayland) with only the local model server, among native Qt and GTK
// windows and an X program; windows switched as a person does on GNOME (Alt+Tab for the
// program, Alt+` for one of its windows), keys typed through mutter's remote-desktop
// keyboard, the day card summoned with `lumo --summon` and worked by its keys.
#include "app/platform/portal/test/GnomeSession.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/WaylandDay.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using test::GnomeSession;
using test::ShellKeyboard;

// The window in front as the operator sees it: its program and title. A native window's
// come from the accessibility bus; an X program's (off the bus) from XWayland.
struct Front {
  std::string program;
  std::string title;
  int pid = 0;
};

// Every top-level window on the accessibility bus but the shell's own.
std::vector<std::pair<Front, bool>> busWindows() {
  return AtSpiWorker::shared().call([] {
    std::vector<std::pair<Front, bool>> out;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      gchar* name = atspi_accessible_get_name(app, nullptr);
      const std::string program = name ? name : "";
      g_free(name);
      const int pid = int(atspi_accessible_get_process_id(app, nullptr));
      const int windows =
          program == "gnome-shell" ? 0 : atspi_accessible_get_child_count(app, nullptr);
      for (int w = 0; w < windows; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (!window) continue;
        gchar* title = atspi_accessible_get_name(window, nullptr);
        AtspiStateSet* states = atspi_accessible_get_state_set(window);
        out.push_back({{program, title ? title : "", pid},
                       states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE)});
        g_free(title);
        if (states) g_object_unref(states);
        g_object_unref(window);
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return out;
  });
}

// The desktop's XWayland as any X client sees it: the X window the window manager made
// active, and the titles of the X windows there.
class XWayland {
 public:
  XWayland() : c_(xcb_connect(GnomeSession::display().c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    active_ = atom("_NET_ACTIVE_WINDOW");
    clients_ = atom("_NET_CLIENT_LIST");
    name_ = atom("_NET_WM_NAME");
    utf8_ = atom("UTF8_STRING");
  }
  ~XWayland() { xcb_disconnect(c_); }
  XWayland(const XWayland&) = delete;
  XWayland& operator=(const XWayland&) = delete;

  // The title of the active X window; none when no X window is active.
  std::optional<std::string> activeTitle() {
    const auto active = windows(active_);
    if (active.empty() || active.front() == XCB_NONE) return std::nullopt;
    return title(active.front());
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const xcb_window_t w : windows(clients_)) out.push_back(title(w));
    return out;
  }

 private:
  template <class T>
  using Reply = std::unique_ptr<T, decltype(&std::free)>;

  xcb_atom_t atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
  }
  std::vector<xcb_window_t> windows(xcb_atom_t property) {
    if (xcb_connection_has_error(c_)) return {};
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, property, XCB_ATOM_WINDOW, 0, 1024), nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {ids, ids + xcb_get_property_value_length(reply.get()) / 4};
  }
  std::string title(xcb_window_t w) {
    for (const auto& [property, type] :
         {std::pair{name_, utf8_}, {XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
      Reply<xcb_get_property_reply_t> reply(
          xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1024), nullptr),
          &std::free);
      if (reply && xcb_get_property_value_length(reply.get()) > 0)
        return {static_cast<const char*>(xcb_get_property_value(reply.get())),
                std::size_t(xcb_get_property_value_length(reply.get()))};
    }
    return "";
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t active_ = XCB_NONE, clients_ = XCB_NONE, name_ = XCB_NONE, utf8_ = XCB_NONE;
};

// The program an X window is given here: the day has one X program.
constexpr const char* kXProgram = "(XWayland)";

// The window in front; none while it is unclear (two windows say they are active).
std::optional<Front> front(XWayland& x) {
  std::vector<Front> active;
  for (const auto& [window, isActive] : busWindows())
    if (isActive) active.push_back(window);
  if (active.size() > 1) return std::nullopt;
  if (active.size() == 1) return active.front();
  if (const auto title = x.activeTitle()) return Front{kXProgram, *title, 0};
  return Front{};
}

// The window whose title matches: on the bus, or an X program's.
std::optional<Front> windowMatching(XWayland& x, const QRegularExpression& title) {
  for (const auto& [window, isActive] : busWindows())
    if (title.match(QString::fromStdString(window.title)).hasMatch()) return window;
  for (const auto& xTitle : x.titles())
    if (title.match(QString::fromStdString(xTitle)).hasMatch()) return Front{kXProgram, xTitle, 0};
  return std::nullopt;
}

// Holds Alt and presses `key` `times` times at a person's pace, then lets Alt go: the
// shell's switchers (Alt+Tab: programs, Alt+`: the front program's windows, most recent
// first) take the keyboard at the first press.
bool switchWith(ShellKeyboard& keyboard, unsigned key, int times) {
  if (!keyboard.key(0xffe9, true)) return false;
  QTest::qWait(100);
  bool pressed = true;
  for (int i = 0; i < times; ++i) {
    pressed = pressed && keyboard.tap(key);
    QTest::qWait(150);
  }
  QTest::qWait(200);
  return keyboard.key(0xffe9, false) && pressed;
}

// Brings the window titled like `pattern` to the front as a person does: Alt+Tab to its
// program, then Alt+` to the window. Each switcher lists most recent first: a press of N
// steps brings the Nth to the front and leaves those after it where they were, so 1, 2, 3…
// steps reach any of them. The shell groups windows by process unless a desktop file joins
// them: the day's two processes of one toolkit may be one program or two, so every other
// round takes them as one.
bool focusWindow(ShellKeyboard& keyboard, XWayland& x, const QString& pattern) {
  const QRegularExpression title(pattern);
  const auto matches = [&](const std::optional<Front>& f) {
    return f && title.match(QString::fromStdString(f->title)).hasMatch();
  };
  const QDeadlineTimer deadline(40000);
  for (int round = 0; !deadline.hasExpired(); ++round) {
    if (matches(front(x))) return true;
    const auto target = windowMatching(x, title);
    if (!target) {
      QTest::qWait(500);  // not mapped yet
      continue;
    }
    const bool byProgram = round % 2 == 1;
    const auto inProgram = [&] {
      const auto f = front(x);
      return f && f->program == target->program && (byProgram || f->pid == target->pid);
    };
    for (int steps = 1; steps <= 6 && !inProgram(); ++steps) {
      switchWith(keyboard, 0xff09, steps);  // Tab
      QTest::qWaitFor(inProgram, 2000);
    }
    for (int steps = 1; steps <= 4 && inProgram() && !matches(front(x)); ++steps) {
      switchWith(keyboard, 0x60, steps);  // grave, the key above Tab
      QTest::qWaitFor([&] { return matches(front(x)); }, 2000);
    }
  }
  return matches(front(x));
}

class DayOfUseGnome : public test::GnomeTest {
 protected:
  void SetUp() override {
    GnomeTest::SetUp();
    if (!ready()) return;
    if (GnomeSession::display().empty()) GTEST_SKIP() << "the desktop started no XWayland";
    // The day is offline: a hosted key in the desktop's keyring would take the features
    // away from the local model server.
    if (KeychainStore().read(KeychainStore::apiKeyAccount))
      GTEST_SKIP() << "the desktop's keyring holds a hosted-model key: the day needs none";
    // The day's own windows are native, as GNOME starts toolkits; Lumo picks XWayland itself
    // (its launcher drops the name).
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    x_ = std::make_unique<XWayland>();
  }

  test::WaylandDesktop gnome() {
    test::WaylandDesktop desktop;
    desktop.name = "GNOME";
    // The summoned card's keys work here, and a card Lumo pushes leaves the keyboard alone:
    // their checks are hard ones.
    desktop.keysIssue = "";
    desktop.pushedIssue = "";
    desktop.unseenIssue = "";
    desktop.shell = "gnome-shell";
    ShellKeyboard* keys = keyboard.get();
    XWayland* x = x_.get();
    desktop.focus = [keys, x](const QString& title) { return focusWindow(*keys, *x, title); };
    desktop.keyboardPid = []() -> std::optional<int> {
      std::set<int> active;
      for (const auto& [window, isActive] : busWindows())
        if (isActive) active.insert(window.pid);
      if (active.size() > 1) return -1;  // two windows say they have it: none is sure to
      return active.empty() ? 0 : *active.begin();
    };
    desktop.type = [keys](const std::string& text) { return keys->type(text, 15); };
    desktop.press = [keys](const QString& key) {
      if (key == "Escape") return keys->tap(0xff1b);
      return key.size() == 1 && keys->tap(key.at(0).unicode());
    };
    desktop.xWindow = [](const QString& title, const QString& words) {
      auto process = std::make_unique<QProcess>();
      process->start("xmessage", {"-title", title, words});
      if (!process->waitForStarted()) return std::unique_ptr<QProcess>();
      return process;
    };
    return desktop;
  }

  test::TempDir dir_;
  std::unique_ptr<XWayland> x_;
};

TEST_F(DayOfUseGnome, ShortDay) {
  if (!ready()) return;
  test::runWaylandDay(gnome(), dir_.path(), 0.75);
}

}  // namespace
}  // namespace lumo
