#pragma once
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <optional>

namespace lumo {

// The process behind a window: X-Resource client ids (the server's own view), else
// `_NET_WM_PID` (sandboxed applications write their namespace pid there; pass
// XCB_ATOM_NONE to skip it). Usable on any connection, from any thread that owns it.
std::optional<int> x11WindowPid(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t netWmPid);

// Whether process `pid` is a client of the X server on `display`, as that server knows its
// clients (X-Resource): an X program on XWayland beside a Wayland compositor. False when the
// server cannot be reached or does not say.
bool x11HasClient(const char* display, int pid);

// The same question in two halves, so that it goes out with a caller's other requests and
// all of them cost one round trip: ask, then answer() exactly once (it reads or discards
// every reply asked for).
class X11WindowPidAsk {
 public:
  X11WindowPidAsk(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmPid);
  std::optional<int> answer();

 private:
  xcb_connection_t* connection_;
  xcb_res_query_client_ids_cookie_t ids_;
  std::optional<xcb_get_property_cookie_t> property_;
};

}  // namespace lumo
