#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/hands/DesktopAccess.hpp"

namespace lumo {

// The X clipboard on XWayland, owned by Lumo itself for a paste into an X client's window
// on a Wayland desktop where Lumo's own clipboard is a Wayland one. Left to the compositor's
// X bridge, every X client's request reaches Lumo as the bridge's read, which names nobody:
// for the span of such a paste, X clients ask this owner instead, which knows each
// requestor's process (X-Resource) and refuses the bridge itself, so the bridge neither
// reads the reply for another X client nor mirrors it into the Wayland clipboard.
// The bridge takes the X clipboard back as soon as the Wayland clipboard changes (the
// person's copy put back): ownership ends there, never by a release, which the bridge would
// carry into the Wayland clipboard as an empty one. Not every bridge takes it back (KWin's
// does not): once the paste is over, the person's copy is served here instead, to any X
// client, until another owner takes the X clipboard. A thread of its own answers requests.
class XwaylandPasteOwner {
 public:
  explicit XwaylandPasteOwner(const std::string& display);  // XWayland's, as $DISPLAY names it
  ~XwaylandPasteOwner();
  XwaylandPasteOwner(const XwaylandPasteOwner&) = delete;
  XwaylandPasteOwner& operator=(const XwaylandPasteOwner&) = delete;

  // False when the X server cannot be reached.
  bool isAvailable() const;

  // Takes the X clipboard with `text`. Requests from process `bridgePid` (the compositor,
  // whose X bridge asks for itself and for any X client) are refused; any other X client
  // gets the list of formats, and the text only when `mayServeText` answers true, asked with
  // reader() naming that client's process. True once the server says we own it.
  bool own(const std::string& text, std::function<bool()> mayServeText, int bridgePid);
  // The paste is over: while we still own the X clipboard, every X client (the bridge too)
  // is served `contents` byte for byte, and the reply never again. Never takes the X
  // clipboard back once another owner has it.
  void servePersonsCopy(const ClipboardContents& contents);
  // The copy served since servePersonsCopy is no longer the person's (they copied something
  // else elsewhere): no X client gets it any more, and the X clipboard is let go unless
  // another owner has taken it since.
  void dropPersonsCopy();
  // Whether we still own it (not yet taken back by the bridge or another X client).
  bool owns() const;
  // The window that owns it while we do, for tests.
  std::uint32_t window() const;

  // Asked inside `mayServeText`, on the owner's thread: the process of the X client asking
  // now (one the server does not place is refused before); 0 outside a request.
  static int reader();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
