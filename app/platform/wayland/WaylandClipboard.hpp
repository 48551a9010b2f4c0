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
  // (asked on the thread that answers readers); else no text, in the shape the paste key's
  // toolkit takes for none.
  bool set(const ClipboardContents& contents, std::function<bool()> mayServeText = {});
  // `taken` runs once, on the thread that answers readers, when another client takes the
  // clipboard from this process (a set() of ours is no take); another whenTaken() replaces it.
  void whenTaken(std::function<void()> taken);

  // Lumo's paste key is about to go to a window of process `pid` (0: none went): from here
  // on, whether that process reads any of this process's clipboards is noted. An X client's
  // window reads from Lumo's own X clipboard (XwaylandPasteOwner), never through the
  // compositor's X bridge, which reads for every X client alike. Any thread.
  static void keyedInto(int pid);
  // Process `pid` read Lumo's reply elsewhere (from Lumo's own X clipboard): counted as a
  // read of ours for the paste keyed last. Any thread.
  static void noteRead(int pid);
  // Asked inside `mayServeText`, on the thread that answers readers: the process reading now
  // when it is the one the last paste key went into; kAnotherReader for any other reader (the
  // X bridge among them), or when the key's process cannot be told; 0 outside a request. A
  // request names no client: the reader is known only as the process holding the other end
  // of its pipe.
  static int reader();
  static constexpr int kAnotherReader = -1;
  // The compositor's process (0 when it cannot be told): its X bridge is never a reader.
  int compositorPid() const;
  // The paste keyed last is over. If its process has not read since the key, the key may
  // still wait in its queue and go into whichever field holds the focus when handled, with
  // whatever the clipboard holds then; if it was `refused` (the focus had left the field), it
  // may ask again in another format, later than the paste under load. For kTextHold at most, and
  // only while `stillFocused(pid)` says its window keeps the keyboard, every clipboard of this
  // process offers no text: a late paste finds none and changes nothing (answering a request with
  // no bytes is an empty text, which a toolkit pastes over the field's selection). Then
  // what was set is offered whole. No timestamps and no reader's name come with a request
  // here, so the hold cannot end at the late key itself. The text is on offer again within
  // a tenth of a second of the hold's end, or at once when a set() with `mayServeText`
  // starts another paste. Any thread.
  static void pasteOver(std::function<bool(int pid)> stillFocused, bool refused);
  static constexpr std::chrono::milliseconds kTextHold{4000};

  // Whether process `pid` draws with GTK, which pastes an empty answer to its request as an
  // empty text, over the field's selection, and drops bytes that are no UTF-8 as no text.
  static bool pastesEmptyAsText(int pid);
  static constexpr const char* kNoText = "\xff";

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
