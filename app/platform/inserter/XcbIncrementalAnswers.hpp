#pragma once
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace lumo {

// Answers to selection requests too large for one property change, written in pieces the
// way X clients read them (type INCR with the total size, then a piece each time the
// requestor deletes its property, an empty piece to end). The owner decides who gets an
// answer before start(); the pieces go only to that requestor's window and property. A
// requestor that stops deleting, or whose window goes, is dropped after `stall`: nothing
// here ever blocks the owner's thread. Used on the owner's thread only.
class XcbIncrementalAnswers {
 public:
  // `oneAnswer`: the most one property change carries. Pieces are smaller, so that a slow
  // reader on a loaded machine reads each well within `stall`.
  XcbIncrementalAnswers(xcb_connection_t* connection, xcb_atom_t incr, std::size_t oneAnswer,
                        std::chrono::milliseconds stall);

  // Whether `bytes` must go in pieces.
  bool needsPieces(std::size_t bytes) const { return bytes > oneAnswer_; }
  static constexpr std::size_t kPieceBytes = 256 * 1024;
  // Starts the answer to `request` in `property`, as `type`, and notifies the requestor. An
  // answer still going to the same window and property is dropped for it.
  void start(const xcb_selection_request_event_t& request, xcb_atom_t property, xcb_atom_t type,
             std::string bytes);
  // Writes the next piece when `event` is a requestor's delete; true when it was one of
  // ours (the event then needs nothing else).
  bool onPropertyNotify(const xcb_property_notify_event_t& event);
  // Drops the answers to a window that is gone; true when there were any.
  bool onDestroyNotify(const xcb_destroy_notify_event_t& event);
  // Drops every answer whose requestor has not read for `stall`; says which.
  void expire(std::chrono::steady_clock::time_point now);
  bool idle() const { return answers_.empty(); }

 private:
  struct Answer {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string bytes;
    std::size_t sent = 0;
    bool ended = false;  // the empty piece is written
    std::chrono::steady_clock::time_point lastRead;
  };
  using Key = std::pair<xcb_window_t, xcb_atom_t>;  // requestor window, property

  void listen(xcb_window_t window, bool on);
  void drop(std::map<Key, Answer>::iterator at);

  xcb_connection_t* connection_;
  xcb_atom_t incr_;
  std::size_t oneAnswer_;
  std::size_t pieceBytes_;
  std::chrono::milliseconds stall_;
  std::map<Key, Answer> answers_;
};

}  // namespace lumo
