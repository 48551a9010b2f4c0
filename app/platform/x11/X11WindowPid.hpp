#pragma once
#include <xcb/xcb.h>
#include <optional>

namespace lumo {

// The process behind a window: X-Resource client ids (the server's own view), else
// `_NET_WM_PID` (sandboxed applications write their namespace pid there; pass
// XCB_ATOM_NONE to skip it). Usable on any connection, from any thread that owns it.
std::optional<int> x11WindowPid(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t netWmPid);

}  // namespace lumo
