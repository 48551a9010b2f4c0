#pragma once
#include <xcb/xcb.h>
#include <cstdint>
#include <optional>

namespace lumo {

// The window the window manager calls active (`_NET_ACTIVE_WINDOW` on the root), if any.
std::optional<xcb_window_t> x11ActiveWindow(xcb_connection_t* connection);

// Gives the keyboard back to `window` after a panel of ours took it past the window manager:
// asks the manager to activate it, as a pager acting for the person would (source 2), then
// focuses it directly, because a manager that still calls it active may ignore the request.
// Nothing happens when the window is gone or unmapped. `time`, given to the manager, is the
// server time of the input that ended the panel (XCB_CURRENT_TIME when none is known).
bool x11HandFocusBack(xcb_connection_t* connection, xcb_window_t window, xcb_timestamp_t time);

}  // namespace lumo
