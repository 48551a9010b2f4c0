#pragma once
#include <xcb/xcb.h>

#include <cstring>

namespace lumo {

// Tells the requestor of a selection its answer is in `property` (none: there is nothing,
// as an owner refusing a conversion says).
inline void notifySelection(xcb_connection_t* connection,
                            const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  char event[32] = {};
  static_assert(sizeof notify <= sizeof event);
  std::memcpy(event, &notify, sizeof notify);
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
  xcb_flush(connection);
}

}  // namespace lumo
