#pragma once
#include <xcb/xcb.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// The window the window manager calls active (`_NET_ACTIVE_WINDOW` on the root), if any.
std::optional<xcb_window_t> x11ActiveWindow(xcb_connection_t* connection);

// Gives the keyboard back to `window` after a panel of ours took it past the window manager,
// only while the keyboard is still ours to give: held by a window of this connection or by
// nobody, and no other window named active by the manager. A person who clicked elsewhere
// meanwhile keeps what they chose. The window is focused directly; the manager is asked to
// activate it (as a pager acting for the person, source 2) only when it no longer names it
// active. Nothing happens when the window is gone or unmapped. `time` is the server time of
// the input that ended the panel (XCB_CURRENT_TIME when none is known): the focus is dated by
// it, so a click on another window that the manager serves later still wins. True when the
// keyboard went back.
bool x11HandFocusBack(xcb_connection_t* connection, xcb_window_t window, xcb_timestamp_t time);

// Moves the keyboard to `window`, one of this connection's, if another window of this
// connection holds it now; true when it did. For a window of ours about to unmap: the server
// would drop the keyboard to its parent, and the toolkit take that for the app losing it.
bool x11PassFocusAmongOurs(xcb_connection_t* connection, xcb_window_t window);

// The process of the window the window manager calls active on `display` (0 for an X client
// that names none), asked on a connection of its own and waited for at most `bound`. For
// XWayland beside a Wayland compositor: a stopped or wedged XWayland leaves the compositor's
// own windows alive, so the caller must not wait on it for good. Past the bound, or while an
// earlier question still waits there, the answer is none.
std::optional<int> x11KeyboardProcess(const std::string& display, std::chrono::milliseconds bound);

// The same question, with the window's title (_NET_WM_NAME, else WM_NAME): what a toolkit
// on XWayland may leave out of the accessibility bus (Qt on xcb names its frames there
// with nothing). Bound as above, but a server that did not answer (none) is told apart from
// one that answered that no window is active (an answer with no window): a caller that
// knew the title need not lose it to a slow server.
struct X11KeyboardWindow {
  int pid = 0;
  std::optional<std::string> title;
};
struct X11KeyboardAnswer {
  std::optional<X11KeyboardWindow> window;
};
std::optional<X11KeyboardAnswer> x11KeyboardWindow(const std::string& display,
                                                   std::chrono::milliseconds bound);

}  // namespace lumo
