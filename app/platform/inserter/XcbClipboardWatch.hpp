#pragma once
#include <QAbstractNativeEventFilter>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
struct xcb_selection_request_event_t;

namespace lumo {

// The requests other X clients make of this process's clipboard, seen as they reach Qt's
// xcb platform (which answers them). On a Wayland desktop that runs Lumo on XWayland the
// compositor's bridge asks for the list of formats (TARGETS) as soon as Lumo takes the
// clipboard, and only once it has them does a native window see the new clipboard: a paste
// sent earlier pastes what the clipboard held before. Main thread only, but for formatsAsked()
// and holdBack().
class XcbClipboardWatch final : public QAbstractNativeEventFilter {
 public:
  // The watch of this application, installed at first use; null when Qt is not on xcb.
  static XcbClipboardWatch* forApplication();
  ~XcbClipboardWatch() override;

  // Call right before this process takes the clipboard: what follows counts from here.
  void restart() { formatsAsked_ = false; }
  // Another client asked for the formats of our clipboard since restart(). Any thread.
  bool formatsAsked() const { return formatsAsked_; }
  // The window of the client whose request of our clipboard Qt is answering now (its
  // requests come before Qt reads the data it answers with); 0 before any.
  std::uint32_t requestor() const { return requestor_; }
  // The X client a window belongs to (a client is the base of every resource id it makes):
  // one application's windows, its clipboard window included, share it. Any thread.
  std::uint32_t clientOf(std::uint32_t window) const { return window & clientMask_; }
  // The names of the formats another client's clipboard really offers (its TARGETS), read
  // through Qt's `data` of it; none when that cannot be read (our own clipboard among them).
  // Qt lists formats of its own beside them (a text made from a list of files, an image
  // of any kind). Main thread.
  std::optional<std::vector<std::string>> offeredTargets(const QMimeData& data) const;

  // From now on a request stamped at or before `time` (the server's time just after a paste
  // key of Lumo's) is refused, whatever the clipboard holds: it comes from that paste, or an
  // earlier one, and an application slow to ask (a loaded machine, a toolkit that asks again
  // in other formats) must not find the copy put back or the reply left to paste by hand.
  // A person's own paste later carries a later time. Any thread.
  void holdBack(std::uint32_t time);

  // Lumo's paste key is about to go into `window`: from here on, whether its client asks for
  // the clipboard is noted. Any thread.
  void keyedInto(std::uint32_t window);
  // The paste keyed into `window` is over. If its client has not asked since the key, the key
  // may still wait in its queue (a window slow to handle it) and go into whichever field holds
  // its focus then. Such a client may stamp that request with a later event's time, past
  // holdBack(); but it handles events in order, so its first request from now on is the
  // late key's, and the person's own paste comes after with another time. That request, and
  // every other of the client with the same time (one paste asks several formats), is
  // refused, for kClientHold at most: a window that never handles the key must not hold
  // the person's paste back for long. Any thread.
  void holdBackClientOf(std::uint32_t window);
  static constexpr std::chrono::milliseconds kClientHold{4000};

  // GNOME: Lumo's key goes through the desktop's portal (no key time here) and native
  // windows read the clipboard through the compositor's own X client, which names no window
  // and stamps each request with the time it asks. `keyed`: a paste key went; from here on,
  // whether the desktop asks for the clipboard's contents is noted. With `mayServeText`,
  // a request for text that it refuses is answered with bytes that are no UTF-8: the key's
  // window draws with GTK, which pastes a refusal (an empty text, once through the bridge)
  // over the field's selection, and drops such bytes. Any thread.
  void keyedThroughBridge(bool keyed, std::function<bool()> mayServeText = {});
  // The paste keyed last is over. If the desktop has not asked for the contents since the
  // key, the key's window may handle it later and paste whatever the clipboard holds then;
  // if its ask was `refused` (the focus had left the field), it may ask again in another
  // format, later than the paste under load:
  // for kClientHold at most, and only while `stillFocused()` (asked on the main thread)
  // says that window keeps the keyboard, the clipboard's formats hold no text, whatever
  // this process puts on it (a refused request would read as an empty text, which a
  // toolkit pastes over the field's selection). Then it is offered anew. Any thread.
  void holdTextFromBridge(std::function<bool()> stillFocused, bool refused);
  // A paste of Lumo's own starts: its text must be there for its key. Any thread.
  void endTextHold();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  XcbClipboardWatch(void* connection, std::uint32_t clipboard, std::uint32_t targets);
  bool heldBack(std::uint32_t time) const;
  // Notes the request's client and says whether holdBackClientOf() refuses it.
  bool heldForClient(std::uint32_t requestor, std::uint32_t time);
  // Answers the request itself while text is held back from the bridge; notes a read.
  bool heldFromBridge(const xcb_selection_request_event_t& request);
  void tickTextHold();
  void* connection_;         // Qt's, which answers the requests
  std::uint32_t clipboard_;  // the CLIPBOARD and TARGETS atoms
  std::uint32_t targets_;
  std::atomic<bool> formatsAsked_ = false;
  std::atomic<std::uint32_t> requestor_ = 0;
  std::atomic<bool> holding_ = false;
  std::atomic<std::uint32_t> heldUpTo_ = 0;
  // A client is the base of its resource ids: every window it makes shares it.
  std::uint32_t clientMask_;
  std::mutex clientMutex_;
  std::uint32_t keyedClient_ = 0;  // the client of the last paste key, until its paste ends
  bool keyedClientAsked_ = false;
  std::uint32_t heldClient_ = 0;  // a client whose late paste is refused; 0: none
  std::chrono::steady_clock::time_point heldClientUntil_;
  std::optional<std::uint32_t> heldClientTime_;  // the time its late paste's requests carry
  std::vector<std::uint32_t> textTargets_;
  std::mutex bridgeMutex_;
  std::function<bool()> bridgeMayServe_;
  bool bridgeKeyed_ = false;  // a paste key went through the portal, its paste not over
  bool bridgeRead_ = false;   // the desktop asked for the contents since
  bool textHeld_ = false;
  std::chrono::steady_clock::time_point textHeldUntil_;
  std::function<bool()> textHeldFocus_;
};

}  // namespace lumo
