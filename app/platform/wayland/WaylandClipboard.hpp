#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kit/hands/DesktopAccess.hpp"

namespace lumo {

// The seat's clipboard through wlroots' data-control protocol. On Wayland a client may set
// the clipboard only with a serial from its own recent input, which a tray app rarely has:
// the compositor drops the request silently and a paste then inserts whatever the operator
// copied last. Data control has no such rule. While we own the clipboard, other clients
// read it from us: a thread of its own answers them, so a paste is served even while the
// caller's thread waits on the application that pastes. Calls may come from any thread.
class WaylandClipboard {
 public:
  explicit WaylandClipboard(const std::string& display = {});  // empty: $WAYLAND_DISPLAY
  ~WaylandClipboard();
  WaylandClipboard(const WaylandClipboard&) = delete;
  WaylandClipboard& operator=(const WaylandClipboard&) = delete;

  // False without a compositor or one without data control; error() says why.
  bool isAvailable() const;
  std::string error() const;

  // The clipboard in every format its owner offers; empty when nothing is on it. A format
  // whose owner does not answer within `timeout` is left out.
  ClipboardContents contents(std::chrono::milliseconds timeout = std::chrono::seconds(2));
  // Puts exactly these formats on the clipboard, ours until another client copies (none:
  // an empty clipboard). False when the compositor could not be told. With `mayServeText`,
  // a request for a text format gets the text only when it answers true at that moment
  // (asked on the thread that answers readers).
  bool set(const ClipboardContents& contents, std::function<bool()> mayServeText = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
