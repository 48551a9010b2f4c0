#pragma once
#include <QDeadlineTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/inserter/FieldFocusGate.hpp"
#include "app/platform/portal/RemoteDesktop.hpp"
#include "app/platform/session/DesktopSession.hpp"
#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "kit/hands/DesktopAccess.hpp"
#include "kit/perception/DesktopEntryIndex.hpp"

namespace lumo {

class DesktopWindows;
class PasteOffer;
class WaylandClipboard;
class XwaylandPasteOwner;
class XTestKeys;
class XcbClipboardWatch;

// The typist's desktop on Linux: the front window from the desktop's windows (X11/EWMH, or
// the accessibility bus on Wayland), the focused element over AT-SPI (AtSpiField, on the
// accessibility worker, 250 ms per call), keys and the Qt clipboard. Keys go through XTest
// on X11, through our own virtual keyboard on wlroots Wayland desktops and through the
// RemoteDesktop portal on GNOME and KDE, whose prompt comes at the first key (pending: the
// typist gives the attempt up and its flow runs again on the answer) and is answered once
// for the app's lifetime (refused: noEventSource, and the typist leaves the reply on the
// clipboard for the operator). Other Wayland desktops have no key path, and XTest is never
// used on Wayland, where it would reach only XWayland windows. On wlroots the clipboard goes
// through data control, since the compositor ignores a clipboard set by a client without
// the keyboard focus; without it no paste is sent. Called from the main thread or from the
// typist's one worker: there the clipboard, and each key on Wayland (the portal's session,
// our virtual keyboard), are handed to the main thread in short steps the worker waits
// for; the waits themselves (the bridge, the window back after the prompt, the portal's
// replies) and the field's checks stay on the worker, and a settle is a plain wait while
// the main thread answers the clipboard. The keys prompt's waiters and whenKeysAnswered
// are the main thread's.
class LinuxDesktopAccess final : public DesktopAccess {
 public:
  LinuxDesktopAccess(std::shared_ptr<DesktopWindows> x11, DesktopEntryIndex entries,
                     DesktopSession session = DesktopSession::detect());
  ~LinuxDesktopAccess() override;

  std::optional<InsertTarget> frontApp() override;
  // AtSpiReader::readPrivacy over the target's process, the read perception makes, with
  // the desktop's title read again for as long as the target's window is in front.
  std::optional<SuppressPrivateWindow::Privacy> privacyOf(const InsertTarget& target) override;
  std::unique_ptr<FocusedElement> focusedElement() override;
  std::unique_ptr<FocusedElement> focusedElementOf(const InsertTarget& target) override;
  FocusedLookup lookUpFocused() override;
  FocusedLookup lookUpFocusedOf(const InsertTarget& target) override;
  // On X11 the X input focus must be in the target's window (or a window inside it); on
  // Wayland, where no client sees the keyboard focus, the target must be the front window
  // the desktop reports, checked right before the keys go.
  KeyPost readyKeys(const InsertTarget& target) override;
  // Where Lumo's clipboard is XWayland's (GNOME), Control+V waits until the compositor has
  // taken it up (asked for its formats), and is not sent when it does not within
  // kBridgeSettles: clipboardNotShared. The reply put there by setConcealedClipboard goes
  // only to a request made while the target's field still holds its application's focus,
  // and to one after the key (PasteOffer); where that cannot be followed, no key is sent
  // (noEventSource: the reply stays on the clipboard for the operator).
  KeyPost postPaste(const InsertTarget& target, const KeyGuard& stillTarget) override;
  bool pasteRefused() override;
  bool pasteServed() override;
  UndoElsewhere lastUndoElsewhere() override;
  KeyPost postDelete(const InsertTarget& target, const KeyGuard& stillTarget) override;
  std::optional<ClipboardContents> clipboard() override;
  void setConcealedClipboard(const std::string& text) override;
  void setClipboard(const ClipboardContents& contents) override;
  // On the main thread a 50 ms nested event loop that leaves user input queued: the target
  // application's clipboard requests are answered meanwhile, which a sleep would starve. On
  // the worker a 50 ms sleep.
  void settle() override;
  // Waiters hear the portal's answer once the window whose key asked is in front again
  // (the prompt had the keyboard), or after kRefocusWait; on the event loop, never nested.
  void whenKeysAnswered(std::function<void()> then) override;
  // `notice` is shown when the desktop lost the keys' session and prompts again.
  void onKeysAskedAgain(std::function<void(const std::string&)> notice) {
    keysAskedAgain_ = std::move(notice);
  }
  static constexpr const char* kKeysAskedAgainNotice =
      "The desktop lost Lumo\u2019s keys permission \u2014 it asks once more. Lumo types "
      "nothing until you allow it.";
  // `notice` is shown when the desktop's keys prompt got no answer in time: the keys stop
  // until health's fix asks again.
  void onKeysStopped(std::function<void(const std::string&)> notice) {
    keysStopped_ = std::move(notice);
  }
  static constexpr const char* kKeysStoppedNotice =
      "Keys stopped\nThe desktop\u2019s keys prompt got no answer in time, so Lumo stopped "
      "asking: replies are copied for you to paste. To resume, choose \u201cAsk for keys "
      "again\u201d under Desktop in Health.";

 private:
  std::optional<std::uint32_t> windowOf(const InsertTarget& target);
  // Sends `key` (Control held when asked) on a Wayland session. With Control, it goes down
  // alone and `underControl` is the last check: the key goes only if it holds, else Control
  // goes up alone and the key is refused (focusElsewhere).
  KeyPost postWayland(const InsertTarget& target, VirtualKeyboard::Key key, bool control,
                      const KeyGuard& stillTarget, const KeyGuard& underControl = {});
  // Our virtual keyboard on a wlroots desktop, made again when the compositor dropped it.
  // Main thread.
  bool wlrootsKeyboard();
  // The portal's session for a key: sent once it is open. Main thread.
  KeyPost openPortal(const InsertTarget& target);
  // The same for a key into the target's window, which must be in front; any thread.
  KeyPost readyPortal(const InsertTarget& target);
  KeyPost postPortal(const InsertTarget& target, RemoteDesktop::Key key, bool control,
                     const KeyGuard& stillTarget, const KeyGuard& underControl);
  // The same on wlroots, through our virtual keyboard.
  KeyPost postVirtualKeyboard(const InsertTarget& target, VirtualKeyboard::Key key, bool control,
                              const KeyGuard& stillTarget, const KeyGuard& underControl);
  // Sends keys through the portal's session on the main thread while the target is in
  // front, and waits for the portal's replies where the caller runs: sent when it took them,
  // focusElsewhere when the target left the front, else noEventSource.
  KeyPost sendPortalKeys(const InsertTarget& target,
                         const std::function<RemoteDesktop::Sending(RemoteDesktop&)>& send);
  // A key the portal's session did not take: pending when the session went with its
  // back-end before any key and a new one is being asked for, else noEventSource.
  KeyPost afterLostKey(const InsertTarget& target);
  // The watch of our clipboard's requests where the desktop bridges it from XWayland to
  // its native windows; null elsewhere.
  XcbClipboardWatch* bridgedClipboard() const;
  // Settles until the bridge has asked for our clipboard's formats, then a little more
  // for it to offer them; false when it never asked.
  bool awaitBridge(const XcbClipboardWatch& watch);
  static RemoteDesktop::Key portalKey(VirtualKeyboard::Key key);
  bool frontIs(const InsertTarget& target);
  // The portal's ask ended: once the asking window is back in front, every waiter runs.
  void onKeysAnswered();
  void passOnKeysAnswer();
  // Settles, taking the desktop's events, until the target's window is in front and
  // `stillTarget` holds, at most kPromptRefocusWait: right after the prompt closed the
  // keyboard's hand-back may still be in flight. The caller checks again either way.
  void awaitFrontAfterPrompt(const InsertTarget& target, const KeyGuard& stillTarget);
  static constexpr int kRefocusWait = 5000;
  static constexpr int kPromptRefocusWait = 2500;
  static constexpr int kRefocusPoll = 50;
  static constexpr int kAnnounceSettles = 10;
  static constexpr int kBridgeSettles = 60;  // about 3 s: a compositor busy with a closing dialog
  static constexpr int kBridgeOfferSettles = 2;
  // Beyond the key calls' own bound, for their replies to reach a waiting main thread.
  static constexpr std::chrono::milliseconds kReplySlack{500};
  // How long the paste's check waits with Control down for a focus move the window made on
  // it to be told, by the toolkit the application names (FieldFocusGate::toolkit).
  static std::chrono::milliseconds modifierWait(const std::string& toolkit);
  static constexpr std::chrono::milliseconds kLaggingFocusWait{150};
  // A browser page may move its focus within that lag before V, where no check sees it: its
  // paste then goes into the element focused. After V the application's own text reports
  // tell where the paste went; one in another element is taken back by the browser's undo,
  // sent only while that element holds the focus, and read back.
  // An element that tells no text change is read instead, when its caret moves and once at
  // the end, while the captured field still reads as it did before the key
  // (`capturedBefore`): the reply just before its caret or, where its text is left as it was
  // (Chromium's search box), its caret moved past that text's end by the reply's length.
  std::optional<std::string> strayPaste(PasteOffer& offer, const std::string& captured,
                                        const std::string& text,
                                        const std::optional<std::string>& capturedBefore);
  // How a take-back is seen beside the element's delete report at the run's place: its text
  // reading `reads`, or its caret moving to `caretAt`, once the undo went.
  struct Undone {
    std::optional<std::string> reads;
    std::optional<int> caretAt;
  };
  // The take-back goes by the undo key. One that went into another element (the page moved
  // its focus again after the last check) is redone there and told (lastUndoElsewhere).
  bool takeBack(std::uint32_t window, const std::string& element, int offset, int length,
                std::chrono::milliseconds wait, const Undone& seen = {});
  // Waits up to `wait` for the run to show taken out of `element`. With `elsewhere`, stops at
  // the first text change in another element that holds the focus, and gives what that
  // element told.
  bool awaitRemoved(const std::string& element, int offset, int length, const Undone& seen,
                    std::chrono::milliseconds wait,
                    std::vector<FieldFocusGate::TextChange>* elsewhere = nullptr);
  // Shift+Control+Z into `element` while it holds the focus; true once it told each of
  // `undone` reversed.
  bool redoIn(std::uint32_t window, const std::string& element,
              const std::vector<FieldFocusGate::TextChange>& undone,
              std::chrono::milliseconds wait);
  // How long after V the reports are awaited, and after the undo its own.
  static constexpr std::chrono::milliseconds kStrayPasteWait{1000};
  // Settle waits between Control going down and the last check before the portal's key.
  static constexpr int kModifierSettles = 3;
  // The data-control clipboard (wlroots, KWin), opened at first use; null elsewhere or when
  // it is not offered.
  std::shared_ptr<WaylandClipboard> waylandClipboard();
  // The same from any thread (made on the main one); it may then be used where the caller
  // runs.
  std::shared_ptr<WaylandClipboard> wlrootsClipboard();
  // Puts `offer` in place of the current one, which hands out nothing more.
  void replaceOffer(std::shared_ptr<PasteOffer> offer);
  std::shared_ptr<PasteOffer> currentOffer();
  // Arms the current offer for a key into the target's field; false when it cannot be
  // followed. `offer` is the armed one, null when the clipboard holds none of ours.
  bool armOffer(const InsertTarget& target, std::shared_ptr<PasteOffer>& offer);
  // Takes the X clipboard on XWayland for `offer`'s paste into an X client's window; false
  // when it cannot be had.
  bool ownXClipboard(const std::shared_ptr<PasteOffer>& offer);

  std::shared_ptr<DesktopWindows> x11_;
  DesktopEntryIndex entries_;
  DesktopSession session_;
  std::unique_ptr<XTestKeys> keys_;               // X11 sessions only
  std::unique_ptr<VirtualKeyboard> waylandKeys_;  // wlroots, made at the first key
  std::unique_ptr<RemoteDesktop> portalKeys_;     // GNOME and KDE, opened at the first key
  std::shared_ptr<WaylandClipboard> waylandClipboard_;
  // The X clipboard Lumo holds for a paste into an X client's window (data control), made
  // at the first such paste.
  std::shared_ptr<XwaylandPasteOwner> xClipboard_;
  std::shared_ptr<FieldFocusGate> focusGate_;
  // The reply on Qt's clipboard (set on the main thread, armed on the typist's worker) and
  // the one the last paste was for.
  std::mutex offerMutex_;
  std::shared_ptr<PasteOffer> offer_;
  // The X11 clipboard's requests, once an offer was made there.
  XcbClipboardWatch* offerRequests_ = nullptr;
  // Bridged (GNOME): the process the last paste key went to, until its paste is over.
  int bridgeKeyedPid_ = 0;
  std::shared_ptr<PasteOffer> pasted_;
  // The text of the last reply put on the clipboard for a key.
  std::string concealed_;
  // The keys prompt's waiters, the target whose key started the ask, and — while the
  // waiters run — the answer they share.
  std::vector<std::function<void()>> keyWaiters_;
  std::optional<InsertTarget> asker_;
  std::optional<RemoteDesktop::Open> answer_;     // the last ask's, until passed on
  std::optional<RemoteDesktop::Open> answering_;  // while the waiters run
  // The answer is on its way to the waiters (the asking window not yet back in front).
  std::unique_ptr<QTimer> passOn_;
  QDeadlineTimer passOnBy_;
  // After a grant, the first key is a lone Control: a window may drop the first key of a
  // keyboard it has not met.
  std::atomic<bool> announceDue_ = false;  // set on the main thread, read by the typist
  // X11: a key can follow the reply put on the clipboard next (readyKeys said so), which is
  // then held from every reader until that key.
  std::atomic<bool> keysReady_ = false;
  // What the last paste's take-back did in an element it was not meant for.
  std::atomic<UndoElsewhere> undoElsewhere_ = UndoElsewhere::none;
  std::function<void(const std::string&)> keysAskedAgain_;
  std::function<void(const std::string&)> keysStopped_;
};

}  // namespace lumo
