#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/hands/Inserter.hpp"

namespace lumo {

// The focused element of another application, as the typist sees it. Roles use the
// accessibility names the rules are written in: "AXTextField", "AXTextArea",
// "AXComboBox", or the platform's own role name for anything else. Offsets are Unicode
// scalars of text(); the platform converts them to whatever unit its toolkit counts.
class FocusedElement {
 public:
  virtual ~FocusedElement() = default;
  virtual std::optional<std::string> role() = 0;
  virtual std::optional<std::string> subrole() = 0;  // "AXSecureTextField" for passwords
  // The process the element belongs to, as its accessibility bus reports it.
  virtual std::optional<std::int32_t> pid() = 0;
  // The accessible object itself (on AT-SPI its bus name and object path): two lookups
  // that find the same field answer the same; none when the bus cannot say.
  virtual std::optional<std::string> identity() = 0;
  // The whole text, exactly; none when unreadable or when what could be read is not all of
  // it (a toolkit that hands back less than it counts). Never called for a secure field.
  virtual std::optional<std::string> text() = 0;
  // The element takes text now: its toolkit says it is editable, not read-only and enabled.
  // A read-only field still offers the write (Qt's sets its text all the same), so its
  // interfaces say nothing about this.
  virtual bool acceptsInput() = 0;
  virtual bool canSetSelectedText() = 0;
  // Replaces the selection, or inserts at the caret when nothing is selected.
  virtual bool setSelectedText(const std::string& text) = 0;
  // The caret and the selection now; none when the toolkit did not say (in time).
  virtual std::optional<FieldCaret> caret() = 0;
  // Puts the caret at `at` with nothing selected.
  virtual bool placeCaret(std::size_t at) = 0;
  // Selects, or deletes, the characters [from, to) of the field.
  virtual bool selectRange(std::size_t from, std::size_t to) = 0;
  virtual bool deleteRange(std::size_t from, std::size_t to) = 0;
};

// A search for the focused element: the element, or why there is none.
struct FocusedLookup {
  std::unique_ptr<FocusedElement> element;
  // None was found because part of the application's tree did not answer in time (a loaded
  // machine, a program still building its tree): which element has the focus is unknown,
  // not absent.
  bool unanswered = false;
};

// One clipboard entry in every format it offers.
struct ClipboardFormat {
  std::string mimeType;
  std::string data;
  bool operator==(const ClipboardFormat&) const = default;
};
using ClipboardContents = std::vector<ClipboardFormat>;

// What became of a synthesized key.
enum class KeyPost {
  sent,
  noEventSource,   // no key can be synthesized here
  focusElsewhere,  // the keyboard focus is not in the target's window: nothing was sent
  // The desktop is asking the operator whether Lumo may send keys (its permission prompt
  // is up): nothing was sent. The caller gives up this attempt, puts back what it borrowed
  // and asks again from the top once whenKeysAnswered calls back.
  pending,
  // A paste only: the clipboard the key would paste from never reached the target's side
  // (a desktop that bridges Lumo's clipboard to its own did not take it up): nothing was
  // sent, since Control+V would paste whatever that side held before.
  clipboardNotShared,
};

// The desktop the typist works through: the front application, the focused element,
// synthesized keys, the clipboard and a short settle wait. The app implements it over
// X11, AT-SPI, XTest and the Qt clipboard.
class DesktopAccess {
 public:
  virtual ~DesktopAccess() = default;
  // The front application and its focused window (no subrole); none when there is no
  // front window we can see (no X11 display, a Wayland session).
  virtual std::optional<InsertTarget> frontApp() = 0;
  // Whether the target's window is private, asked once at the click with the same reading
  // perception makes of a window (SuppressPrivateWindow::judge); none where the desktop
  // reads nothing beyond the title.
  virtual std::optional<SuppressPrivateWindow::Privacy> privacyOf(const InsertTarget&) {
    return std::nullopt;
  }
  // The element holding the keyboard focus in the front application; never one of ours.
  virtual std::unique_ptr<FocusedElement> focusedElement() = 0;
  // The element holding the keyboard focus inside the target's own process (its pid, else
  // the front application while that still matches the target); never one of ours.
  virtual std::unique_ptr<FocusedElement> focusedElementOf(const InsertTarget& target) = 0;
  // The same two searches, telling a search that ended at a part of the tree that did not
  // answer from one that found nothing focused. A desktop that cannot tell never says
  // unanswered.
  virtual FocusedLookup lookUpFocused() { return {focusedElement(), false}; }
  virtual FocusedLookup lookUpFocusedOf(const InsertTarget& target) {
    return {focusedElementOf(target), false};
  }
  // Control+V and BackSpace, down then up, sent only while the keyboard focus is in the
  // target's window and `stillTarget` holds. It is asked at the last instant before the key
  // that acts: after a permission prompt, and after Control is down and the window has
  // had a moment to react to it (a window may move its own focus at a key). When it fails,
  // any modifier already down goes up and the answer is focusElsewhere.
  using KeyGuard = std::function<bool()>;
  // Makes the key path ready for a key into the target's window without sending one: sent
  // when a key could go now, pending while the desktop asks the operator (the answer comes
  // through whenKeysAnswered), noEventSource where no key can be synthesized. The typist
  // asks before it borrows the clipboard, so a prompt never finds the reply there.
  virtual KeyPost readyKeys(const InsertTarget& target) = 0;
  virtual KeyPost postPaste(const InsertTarget& target, const KeyGuard& stillTarget) = 0;
  virtual KeyPost postDelete(const InsertTarget& target, const KeyGuard& stillTarget) = 0;
  // The last paste's clipboard was asked for after the focus had left the target's field,
  // and handed out nothing: whatever took the key pasted nothing. False where the desktop
  // cannot tell.
  virtual bool pasteRefused() { return false; }
  // The last paste's text was handed to the client its key went into: the field shows it
  // once that application has handled it, later on a loaded machine. False where the
  // desktop cannot tell.
  virtual bool pasteServed() { return false; }
  // A browser's paste that strayed into another element is taken back there, by a key where
  // that element's own write does not do it. A page that moves its focus again just before
  // that key sends it into a third element: `redone` when the desktop undid its effect there
  // and saw it so, `left` when not. Of the last paste.
  enum class UndoElsewhere { none, redone, left };
  virtual UndoElsewhere lastUndoElsewhere() { return UndoElsewhere::none; }
  // The clipboard in every format; none when it could not be read (nothing may then be
  // borrowed: putting back an empty copy would lose the operator's).
  virtual std::optional<ClipboardContents> clipboard() = 0;
  // Replaces the clipboard with `text` marked concealed, so clipboard managers skip it.
  virtual void setConcealedClipboard(const std::string& text) = 0;
  // Replaces the clipboard with exactly these formats (none: an empty clipboard).
  virtual void setClipboard(const ClipboardContents& contents) = 0;
  // About 50 ms in which the target application may react; the app keeps serving the
  // clipboard meanwhile.
  virtual void settle() = 0;
  // Calls `then` once the keys prompt a key found pending is answered (allowed, refused,
  // or the ask failed), after the window that asked is back in front or a short wait
  // passed: every waiter hears the one answer, never before it. A key asked from inside
  // `then` after a refusal or a failed ask finds no key path (noEventSource), not a new
  // prompt. A desktop that never asks calls it soon after, from its event loop.
  virtual void whenKeysAnswered(std::function<void()> then) = 0;
};

}  // namespace lumo
