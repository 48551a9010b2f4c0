#include "app/platform/x11/X11Focus.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

using namespace std::chrono_literals;

// An X server of the test's own, which it may stop and let go on (as XWayland can be
// stopped while its compositor lives on).
class PrivateXServer {
 public:
  PrivateXServer() {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
    server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    if (!server_.waitForStarted(10000)) return;
    std::string number;
    while (number.find('\n') == std::string::npos && server_.waitForReadyRead(10000))
      number += server_.readAllStandardOutput().toStdString();
    if (number.find('\n') != std::string::npos)
      display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~PrivateXServer() {
    resume();
    server_.kill();
    server_.waitForFinished(5000);
  }
  const std::string& display() const { return display_; }
  void stop() { ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP); }
  void resume() {
    if (server_.processId() > 0) ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
  }

 private:
  QProcess server_;
  std::string display_;
};

// Names a window of this process active on the root, as a window manager would.
void nameActive(xcb_connection_t* c, xcb_window_t window) {
  const char* name = "_NET_ACTIVE_WINDOW";
  auto* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  ASSERT_NE(reply, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, reply->atom, XCB_ATOM_WINDOW, 32, 1, &window);
  std::free(reply);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The question that finds which process has the keyboard answers while the server does;
// a server that stops answering costs the caller the bound and no more, a second question
// meanwhile returns at once, and answers come back once the server goes on.
TEST(X11KeyboardProcess, AServerThatStopsAnsweringCostsTheBoundNotAHang) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/run-tests)";
  test::qtApp();  // QProcess reads the server's display number through Qt's event machinery
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb to start here";
  xcb_connection_t* c = xcb_connect(server.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const xcb_window_t window = xcb_generate_id(c);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  nameActive(c, window);

  EXPECT_EQ(x11KeyboardProcess(server.display(), 10s), ::getpid());

  server.stop();
  // Waited for on a thread of the test's own, so a question that hangs fails the test
  // instead of holding it.
  auto stalled =
      std::async(std::launch::async, [&] { return x11KeyboardProcess(server.display(), 300ms); });
  ASSERT_EQ(stalled.wait_for(60s), std::future_status::ready) << "the question hung";
  EXPECT_EQ(stalled.get(), std::nullopt);
  auto again =
      std::async(std::launch::async, [&] { return x11KeyboardProcess(server.display(), 10s); });
  ASSERT_EQ(again.wait_for(60s), std::future_status::ready) << "a second question waited";
  EXPECT_EQ(again.get(), std::nullopt);

  server.resume();
  std::optional<int> answered;
  for (int i = 0; i < 100 && !answered; ++i) {
    answered = x11KeyboardProcess(server.display(), 10s);
    if (!answered) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answered, ::getpid());
  xcb_disconnect(c);
}

// The window with the keyboard is read with its title as a window manager shows it: the
// UTF-8 _NET_WM_NAME first, else WM_NAME in Latin-1 (converted), none when untitled.
TEST(X11KeyboardWindow, ReadsTheActiveWindowsTitle) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/run-tests)";
  test::qtApp();
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb to start here";
  xcb_connection_t* c = xcb_connect(server.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  const auto intern = [&](const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  };
  struct Row {
    const char* netWmName;  // UTF-8, or none
    const char* wmName;     // Latin-1, or none
    std::optional<std::string> title;
  };
  const Row rows[] = {
      {"Tide tables — Lisboa", "Tide tables", "Tide tables — Lisboa"},
      {nullptr, "Caf\xe9 accounts", "Caf\u00e9 accounts"},
      {nullptr, nullptr, std::nullopt},
  };
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  for (const auto& row : rows) {
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    if (row.netWmName)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, intern("_NET_WM_NAME"),
                          intern("UTF8_STRING"), 8, std::strlen(row.netWmName), row.netWmName);
    if (row.wmName)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          std::strlen(row.wmName), row.wmName);
    nameActive(c, window);
    const auto read = x11KeyboardWindow(server.display(), 10s);
    ASSERT_TRUE(read && read->window) << row.title.value_or("(untitled)");
    EXPECT_EQ(read->window->pid, ::getpid());
    EXPECT_EQ(read->window->title, row.title);
  }
  xcb_disconnect(c);
}

// A window of `c` at the root, mapped; override-redirect for a panel of ours.
xcb_window_t mappedWindow(xcb_connection_t* c, bool overrideRedirect = false) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {overrideRedirect ? 1u : 0u, XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, window);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return window;
}

xcb_window_t focusOf(xcb_connection_t* c) {
  auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
  std::free(reply);
  return focus;
}

// The server's time now, read off a property change on `window` (selected for).
xcb_timestamp_t serverTime(xcb_connection_t* c, xcb_window_t window) {
  xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
  xcb_flush(c);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
    const xcb_timestamp_t time =
        property ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
    std::free(event);
    if (property) return time;
  }
  return XCB_CURRENT_TIME;
}

// The keyboard goes back only while it is still the panel's to give: held by a window of the
// same client or by nobody, with no other client's window named active. The person's own
// move (focus on another client, another window named active) is kept, and a window manager
// that serves the person's click after the hand-back still wins by the click's time.
TEST(X11HandFocusBack, GivesBackOnlyWhatThePersonHasNotMovedElsewhere) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display (scripts/run-tests)";
  test::qtApp();
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "no Xvfb to start here";
  // Lumo's connection and the person's applications, each a client of its own.
  xcb_connection_t* lumo = xcb_connect(server.display().c_str(), nullptr);
  xcb_connection_t* apps = xcb_connect(server.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(lumo) || xcb_connection_has_error(apps));
  const xcb_window_t panel = mappedWindow(lumo, true);
  const xcb_window_t from = mappedWindow(apps);
  const xcb_window_t other = mappedWindow(apps);
  const xcb_window_t gone = mappedWindow(apps);
  xcb_unmap_window(apps, gone);

  enum class Keys { panel, other, pointerRoot, none };
  struct Row {
    const char* what;
    Keys keys;            // where the keyboard is at the hand-back
    xcb_window_t active;  // what the window manager names active
    xcb_window_t to;      // the window handed back to
    bool handed;
    xcb_window_t focusAfter;
  };
  const Row rows[] = {
      {"the panel holds it", Keys::panel, from, from, true, from},
      {"the panel holds it, the manager names nothing", Keys::panel, XCB_NONE, from, true, from},
      {"the panel holds it, the manager names the panel", Keys::panel, panel, from, true, from},
      {"dropped to nobody as the panel unmapped", Keys::pointerRoot, from, from, true, from},
      {"with no window at all", Keys::none, from, from, true, from},
      {"the person clicked another window", Keys::other, other, from, false, other},
      {"another window focused, the manager still names the old one", Keys::other, from, from,
       false, other},
      {"the manager names another window the person chose", Keys::panel, other, from, false, panel},
      {"the window went meanwhile", Keys::panel, from, gone, false, panel},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const xcb_window_t keys = row.keys == Keys::panel   ? panel
                              : row.keys == Keys::other ? other
                              : row.keys == Keys::none  ? xcb_window_t(XCB_NONE)
                                                       : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT);
    xcb_connection_t* setter = row.keys == Keys::panel ? lumo : apps;
    xcb_set_input_focus(setter, XCB_INPUT_FOCUS_PARENT, keys, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(setter, xcb_get_input_focus(setter), nullptr));
    nameActive(apps, row.active);
    // Dated by an input older than the panel's own focus change: still served.
    const xcb_timestamp_t input = serverTime(lumo, panel) - 1;
    EXPECT_EQ(x11HandFocusBack(lumo, row.to, input), row.handed);
    EXPECT_EQ(focusOf(apps), row.focusAfter);
  }

  // The person's click on another window, served by the manager after the hand-back and
  // dated as the click: the click wins.
  xcb_set_input_focus(lumo, XCB_INPUT_FOCUS_PARENT, panel, XCB_CURRENT_TIME);
  nameActive(apps, from);
  std::this_thread::sleep_for(20ms);
  const xcb_timestamp_t click = serverTime(lumo, panel);
  std::this_thread::sleep_for(20ms);  // the hand-back comes a moment after the click
  ASSERT_TRUE(x11HandFocusBack(lumo, from, click));
  xcb_set_input_focus(apps, XCB_INPUT_FOCUS_PARENT, other, click);
  EXPECT_EQ(focusOf(apps), other) << "the hand-back was dated past the click it came from";
  xcb_disconnect(apps);
  xcb_disconnect(lumo);
}

}  // namespace
}  // namespace lumo
