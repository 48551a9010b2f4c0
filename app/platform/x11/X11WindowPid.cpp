/*
 * Finds the process behind an X window by asking the server through the X-Resource extension,
 * falling back on the pid property set on the window. The constructor of X11WindowPidAsk sends the
 * requests and answer() waits for the replies, so a caller can send questions about several
 * windows before waiting for the first. x11HasClient asks about all clients at once, over a
 * connection it opens and closes itself.
 */
#include "app/platform/x11/X11WindowPid.hpp"

#include <cstdlib>
#include <memory>

namespace lumo {

std::optional<int> x11WindowPid(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t netWmPid) {
  return X11WindowPidAsk(connection, window, netWmPid).answer();
}

bool x11HasClient(const char* display, int pid) {
  // xcb_connect takes a null or empty name as the DISPLAY variable, which could answer for another
  // server.
  if (pid <= 0 || !display || !*display) return false;
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(connection.get())) return false;
  // No client named: every client's ids.
  xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  const std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> ids(
      xcb_res_query_client_ids_reply(
          connection.get(), xcb_res_query_client_ids(connection.get(), 1, &every), nullptr),
      &std::free);
  // A server without the extension gives no reply, which counts as no such client.
  if (!ids) return false;
  for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
       xcb_res_client_id_value_next(&it)) {
    const auto& [client, length] = *it.data;
    if ((client.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
        xcb_res_client_id_value_value_length(it.data) >= 1 &&
        static_cast<int>(*xcb_res_client_id_value_value(it.data)) == pid)
      return true;
  }
  return false;
}

// Each cookie yields its reply once, so answer() is good for a single call.
X11WindowPidAsk::X11WindowPidAsk(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t netWmPid)
    : connection_(connection) {
  xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  ids_ = xcb_res_query_client_ids(connection, 1, &wanted);
  if (netWmPid != XCB_ATOM_NONE)
    property_ = xcb_get_property(connection, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1);
}

std::optional<int> X11WindowPidAsk::answer() {
  std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> ids(
      xcb_res_query_client_ids_reply(connection_, ids_, nullptr), &std::free);
  if (ids) {
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
      const auto& [client, length] = *it.data;
      if ((client.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
          xcb_res_client_id_value_value_length(it.data) >= 1) {
        const auto pid = static_cast<int>(*xcb_res_client_id_value_value(it.data));
        if (pid > 0) {
          // This reply will not be read; without the discard it would stay queued on the
          // connection.
          if (property_) xcb_discard_reply(connection_, property_->sequence);
          return pid;
        }
      }
    }
  }
  if (!property_) return std::nullopt;
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
      xcb_get_property_reply(connection_, *property_, nullptr), &std::free);
  // A missing property comes back with format 0 and no bytes, so it stops here.
  if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4) {
    const auto pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // The value is unsigned: 4294967295 would become -1 as an int, so it gives no answer.
    if (pid > 0 && pid <= 0x7fffffff) return static_cast<int>(pid);
  }
  return std::nullopt;
}

}  // namespace lumo
