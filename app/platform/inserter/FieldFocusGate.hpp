#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Whether the field a paste is meant for is still the focused element of its application
// at the moment that application asks Lumo for the clipboard. Told by the application's own
// focus events on the accessibility bus, never by waiting on a question to it: a Qt
// application waits for our clipboard with its event loop stopped and answers nothing
// until then.
//
// arm() starts following the application's focus events before the keys go. holds() asks
// the field's state and then pings the application. The ping is answered by its bus
// library even while its loop waits, and messages from one connection arrive in the order
// sent, so every focus event the application sent before it asked for the clipboard has
// arrived by the reply (Qt sends them as the focus moves). An application whose loop runs
// meanwhile (GTK, which sends its focus events only once idle) has answered the state
// question by then, from the widget as it is. A connection of its own to the accessibility
// bus, kept open; any thread, one call at a time.
class FieldFocusGate {
 public:
  FieldFocusGate();
  ~FieldFocusGate();
  FieldFocusGate(const FieldFocusGate&) = delete;
  FieldFocusGate& operator=(const FieldFocusGate&) = delete;

  // Opens the connection and asks the registry for focus events, if not done yet: an
  // application hears of a new listener a moment later, so this comes before the first arm.
  bool prepare();
  // `element` is the field's accessible identity, "<bus name> <object path>". False when the
  // bus cannot be reached or the identity names no element; holds() is then false.
  bool arm(const std::string& element);
  // No focus event since arm() took the focus off the field and, when the application
  // answered the state question, the field is focused; the ping answered, or, unanswered
  // within kPingWaitMs, judged by the events that came by then. False when not armed.
  bool holds();
  void disarm();

  // Once the paste's modifier is down and has reached the window: a page may move its focus
  // in that key's own handler, and a browser reports the move only after its page process
  // told the browser's, late for the check at the clipboard request (the page is then
  // blocked on the clipboard and reports nothing more). Waits up to `wait` for the
  // application's focus event off the field, then asks the field's state. False when the
  // field lost the focus, or when not armed.
  bool keepsFocusAfter(std::chrono::milliseconds wait);
  // The armed application's toolkit as it names itself on the accessibility bus ("Chromium",
  // "Gecko", "Qt", "GTK"...); empty when unknown or not armed. Asked once per application.
  std::string toolkit();

  // A change to an element's text the armed application told of: where a key's paste went
  // (the element's own report, a password field's text masked), whatever the focus said.
  struct TextChange {
    bool inserted = false;  // else deleted
    std::string element;    // "<bus name> <object path>"
    int offset = 0;
    int length = 0;
    std::string text;
  };
  // No focus event since arm() took the focus off the field (events read so far, nothing
  // asked). False when not armed.
  bool focusStayed();
  // Starts recording the armed application's text changes afresh, as a key goes.
  void recordTextChanges();
  // Those recorded since, after waiting up to `wait` for the bus to deliver more; empty when
  // not armed.
  std::vector<TextChange> textChanges(std::chrono::milliseconds wait);

  // A move of an element's text caret the armed application told of: a browser moves the
  // caret of a field its paste went into even where it reports no text change (Chromium's
  // search box).
  struct CaretMove {
    std::string element;  // "<bus name> <object path>"
    int offset = 0;
  };
  // Those recorded since recordTextChanges(), events read so far; empty when not armed.
  std::vector<CaretMove> caretMoves();
  // The element the armed application's focus events last named as gaining the focus since
  // arm(); empty when none did (or not armed).
  std::string focusedElement();
  // An element's whole text and caret offset, asked of its application (which must not be
  // waiting on us: never at the clipboard request); nullopt when it did not answer within
  // kCallWaitMs or has no text. Armed or not; events that come meanwhile are noted.
  struct ElementText {
    std::string text;
    int caret = -1;
  };
  std::optional<ElementText> readText(const std::string& element);

  // A busy application still answers a ping at once (its bus library does, on a thread of
  // its own or in the loop that keeps running while it waits); one whose bus is served by
  // the loop now waiting for our clipboard answers nothing until it has it, and is not kept
  // waiting longer than this.
  static constexpr int kPingWaitMs = 150;
  static constexpr int kCallWaitMs = 1000;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
