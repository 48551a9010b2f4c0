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
    ASSERT_TRUE(read) << row.title.value_or("(untitled)");
    EXPECT_EQ(read->pid, ::getpid());
    EXPECT_EQ(read->title, row.title);
  }
  xcb_disconnect(c);
}

}  // namespace
}  // namespace lumo
