#pragma once
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace lumo::test {

// The X clients the server counts for a process (X-Resource's view), the connection that
// asks included when the process is the caller's own; nullopt when it cannot be asked.
inline std::optional<int> xClientsOf(std::int64_t pid) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owner(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return std::nullopt;
  xcb_res_client_id_spec_t all{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> ids(
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &all), nullptr), &std::free);
  if (!ids) return std::nullopt;
  int count = 0;
  for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
       xcb_res_client_id_value_next(&it)) {
    // Only process ids were asked for: each value the server sends back holds one.
    if (xcb_res_client_id_value_value_length(it.data) >= 1 &&
        *xcb_res_client_id_value_value(it.data) == static_cast<std::uint32_t>(pid))
      ++count;
  }
  return count;
}

}  // namespace lumo::test
