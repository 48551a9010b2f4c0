#include "app/platform/inserter/XcbIncrementalAnswers.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/platform/inserter/XcbSelectionNotify.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

XcbIncrementalAnswers::XcbIncrementalAnswers(xcb_connection_t* connection, xcb_atom_t incr,
                                             std::size_t oneAnswer, std::chrono::milliseconds stall)
    : connection_(connection),
      incr_(incr),
      oneAnswer_(oneAnswer),
      pieceBytes_(std::min(oneAnswer, kPieceBytes)),
      stall_(stall) {}

void XcbIncrementalAnswers::listen(xcb_window_t window, bool on) {
  // Our own mask on the requestor's window: its client's mask is its own and stays as it is.
  // Its deletes tell when to write; its end tells to stop.
  const std::uint32_t events =
      on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
}

void XcbIncrementalAnswers::start(const xcb_selection_request_event_t& request, xcb_atom_t property,
                                  xcb_atom_t type, std::string bytes) {
  const Key key{request.requestor, property};
  if (const auto at = answers_.find(key); at != answers_.end()) {
    log("hands",
        "an X client asked again before reading its answer to the end; the rest is dropped");
    answers_.erase(at);
  }
  // Selected before the requestor hears of the answer, so its first delete is seen.
  listen(request.requestor, true);
  // The size is a lower bound to the reader; one beyond 32 bits says as much as it can.
  const auto size = static_cast<std::uint32_t>(
      std::min<std::size_t>(bytes.size(), std::numeric_limits<std::uint32_t>::max()));
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1,
                      &size);
  answers_[key] = Answer{type, std::move(bytes), 0, false, std::chrono::steady_clock::now()};
  notifySelection(connection_, request, property);
}

bool XcbIncrementalAnswers::onPropertyNotify(const xcb_property_notify_event_t& event) {
  const auto at = answers_.find({event.window, event.atom});
  if (at == answers_.end()) return false;
  // Our own writes come back as new values: only the requestor's delete asks for more.
  if (event.state != XCB_PROPERTY_DELETE) return true;
  Answer& answer = at->second;
  answer.lastRead = std::chrono::steady_clock::now();
  if (answer.ended) {
    drop(at);
    return true;
  }
  const std::size_t piece = std::min(pieceBytes_, answer.bytes.size() - answer.sent);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, event.window, event.atom, answer.type, 8,
                      static_cast<std::uint32_t>(piece), answer.bytes.data() + answer.sent);
  answer.sent += piece;
  // The empty piece ends it; its delete, seen or not, needs nothing more.
  if (piece == 0) answer.ended = true;
  xcb_flush(connection_);
  return true;
}

bool XcbIncrementalAnswers::onDestroyNotify(const xcb_destroy_notify_event_t& event) {
  bool any = false;
  for (auto at = answers_.lower_bound({event.window, 0});
       at != answers_.end() && at->first.first == event.window;) {
    at = answers_.erase(at);
    any = true;
  }
  if (any) log("hands", "an X client went away before reading its answer to the end");
  return any;
}

void XcbIncrementalAnswers::expire(std::chrono::steady_clock::time_point now) {
  for (auto at = answers_.begin(); at != answers_.end();) {
    const auto next = std::next(at);
    if (now - at->second.lastRead >= stall_) {
      const bool ended = at->second.ended;
      if (!ended)
        log("hands",
            "an X client stopped reading its answer with " + std::to_string(at->second.sent) +
                " of " + std::to_string(at->second.bytes.size()) +
                " bytes given; it is dropped after " + std::to_string(stall_.count()) + " ms");
      drop(at);
    }
    at = next;
  }
}

void XcbIncrementalAnswers::drop(std::map<Key, Answer>::iterator at) {
  const xcb_window_t window = at->first.first;
  answers_.erase(at);
  const auto other = answers_.lower_bound({window, 0});
  if (other == answers_.end() || other->first.first != window) {
    listen(window, false);
    xcb_flush(connection_);
  }
}

}  // namespace lumo
