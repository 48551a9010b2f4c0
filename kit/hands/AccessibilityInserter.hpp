#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "kit/hands/DesktopAccess.hpp"
#include "kit/hands/InsertUndo.hpp"
#include "kit/hands/Inserter.hpp"

namespace lumo {

// The app's typist: puts an approved reply into the focused field of the captured target
// through the desktop's accessibility interface, else by Ctrl+V through a borrowed,
// concealed clipboard, and takes it back out on undo by deleting only what it typed (by
// the same gated paste where the field ignores the accessible delete: never by a key that
// acts on whichever field the window focuses as it arrives).
// Every write and key is guarded immediately before it (same application, process and
// window; the element of that process; never a password field; an editable role; before a
// key, the element focused now is the captured one, since a window may move its own focus)
// and read back from the element it wrote. Holds nothing between calls but that element,
// for the read-back and the undo, and the flag that refuses a second insert or undo begun
// while one waits.
class AccessibilityInserter final : public Inserter {
 public:
  // The result of an undo.
  struct RestoreOutcome {
    struct Refused {  // nothing in the field was touched
      std::string reason;
      bool operator==(const Refused&) const = default;
    };
    struct Failed {  // a replacement was attempted but did not show
      std::string reason;
      // What the field reads now, where the attempt itself changed it (not back to its prior
      // text): the operator is told what is there, not only that the undo missed.
      std::optional<std::string> fieldNow = std::nullopt;
      bool operator==(const Failed&) const = default;
    };
    struct Restored {
      bool operator==(const Restored&) const = default;
    };
    std::variant<Refused, Failed, Restored> value;
    static RestoreOutcome refused(std::string r) { return {Refused{std::move(r)}}; }
    static RestoreOutcome failed(std::string r) { return {Failed{std::move(r)}}; }
    static RestoreOutcome failedLeaving(std::string r, std::string now) {
      return {Failed{std::move(r), std::move(now)}};
    }
    static RestoreOutcome restored() { return {Restored{}}; }
    bool operator==(const RestoreOutcome&) const = default;
  };

  // Checks after the first before a wait counts as lost: 10 settle waits of about 50 ms.
  static constexpr int settleChecks = 10;
  // A paste the desktop handed to the key's own client: settle waits (about 3 s) for the
  // field to show it before the paste counts as lost.
  static constexpr int servedChecks = 60;
  // After the keys prompt: settle waits (about 2.5 s) for the field's window and field to
  // hold the keyboard again before the checks read them.
  static constexpr int promptRefocusSettles = 50;

  explicit AccessibilityInserter(std::shared_ptr<DesktopAccess> desktop);

  // A reply the accessibility bus can carry: valid UTF-8 without NUL. Anything else is
  // refused before any call to the bus (whose library aborts on invalid UTF-8, and whose
  // toolkits keep a NUL and what follows it as stray characters).
  static bool typable(const std::string& text);
  static constexpr const char* untypable = "the reply holds a NUL or invalid UTF-8";

  // The fallback's reason when no key can be sent here (a Wayland desktop without a key
  // path): the text is then left on the clipboard, concealed, for the operator to paste.
  static constexpr const char* noKeyPath = "no event source";
  // Why nothing was typed while the desktop asks the operator whether Lumo may send keys:
  // insert reports blocked(keysPending) and restoreField refused(keysPending), the
  // operator's clipboard back in place. The caller runs again from the top once
  // whenKeysAnswered calls back; every check is made again then, and the field must be the
  // one that was waiting, unchanged. Both first wait (promptRefocusSettles) for the field
  // to hold the keyboard again: the closing prompt hands it back a moment later.
  static constexpr const char* keysPending = "waiting for the keys permission";
  static bool waitingForKeys(const InsertOutcome& outcome);
  static bool waitingForKeys(const RestoreOutcome& outcome);
  // The desktop's seam: `then` runs once the keys prompt is answered.
  void whenKeysAnswered(std::function<void()> then) { desktop_->whenKeysAnswered(std::move(then)); }
  // Why nothing was typed: the target names no field (its application named no focused
  // element when the operator pointed: a browser just started may name none while its page
  // has the focus), or the focus is no longer in the field it names.
  static constexpr const char* noPointedField = "the app named no focused field when you pointed";
  // The same searches ended at a part of the application's tree that did not answer in time
  // (a loaded machine, a program still building its tree): the field is unknown, not absent.
  static constexpr const char* pointedFieldUnanswered =
      "the app didn't say in time which field you pointed at";
  static constexpr const char* fieldUnanswered =
      "the app didn't say in time which field has the focus";
  static constexpr const char* focusLeftField = "the focus left the field you pointed at";
  // The pointed element is read-only or disabled: no field, whatever interfaces it offers.
  static constexpr const char* readOnlyField = "the field is read-only";
  // The reply went in and the field's length limit pushed some of its own text out; the
  // field was put back to exactly what it held, read back, and nothing of the reply is left.
  static constexpr const char* doesNotFit =
      "the reply doesn't fit in the field beside its own text";

  // A field may select its own text after the click (a GTK entry or a web input selecting
  // all it holds as it takes the focus back): before a write or a key such a selection goes,
  // the field's caret and selection put back as they were at the click. Only a selection
  // the person had then is replaced by the reply. Why nothing was typed when that fails:
  static constexpr const char* selectionNotCleared =
      "the field selected its own text, and Lumo couldn\u2019t clear it";
  static constexpr const char* caretUnanswered =
      "the app didn't say in time where the field's caret is";
  // Text is selected, and the click said nothing of a selection (where its caret was not
  // read): it may not be the person's.
  static constexpr const char* selectionUnknown =
      "the field has text selected that Lumo can\u2019t tell you selected";
  // The reply replaced a selection the click did not find (the field selected its text as
  // the reply arrived); the field was put back to exactly what it held, read back.
  static constexpr const char* typedOverSelection =
      "the reply went over text the field had selected since you pointed; the field was put "
      "back as it was";

  // Where a write or a key that went out left the reply, read from the pointed field and
  // the focus after it; the insert's outcome says only typed or not.
  struct Landing {
    enum class Kind {
      exact,         // the field holds the reply
      cut,           // the field kept only the start of it (`typed`): its length limit
      elsewhere,     // the field is unchanged and the focus is on another element now
      turnedSecure,  // the field became a password field: unread, the keys may be in it
      unconfirmed,   // the field changed otherwise, or cannot be read
    };
    Kind kind = Kind::exact;
    std::optional<std::string> prior;  // the field before anything was typed
    std::string typed;                 // what of the reply the field holds
    bool operator==(const Landing&) const = default;
  };
  // The last insert's landing for `target`, once: taken, it is gone. None when that insert
  // wrote and keyed nothing, or left a field it found unchanged (nothing of the reply went
  // anywhere).
  std::optional<Landing> takeLanding(const InsertTarget& target);
  // The person's clipboard could not be read whole: it is not borrowed, and no paste goes.
  static constexpr const char* clipboardUnread = "the clipboard could not be read";
  static constexpr const char* cutAtLimit = "the field kept only part of the reply";
  static constexpr const char* mayBeElsewhere = "the keys may have gone into another field";
  // The paste went into another field, and the undo of it there reached a third one as the
  // focus moved again: put back there and read so, or not.
  static constexpr const char* undoRedoneElsewhere =
      "the keys went into another field, and Lumo\u2019s undo of them reached a third field; "
      "that field was put back as it was";
  static constexpr const char* undoWentElsewhere =
      "the keys went into another field, and Lumo\u2019s undo of them changed a third field "
      "that could not be put back \u2014 check your fields";
  static constexpr const char* pasteRefused =
      "the focus left the field before the paste, which got nothing";
  static constexpr const char* turnedSecure = "the field became a password field";
  // An undo's key that went into another field as the window moved its focus: the desktop
  // refused it the clipboard, so it pasted nothing (a field with text selected may still
  // drop that selection, as some toolkits do at a paste of nothing).
  static constexpr const char* undoKeyRefused =
      "the focus left the field as the undo's key arrived, which pasted nothing";
  // An undo's paste the field took after its focus had left (a toolkit that puts the answer
  // to its clipboard request in when it arrives, at its caret: a GTK 3 entry drops its
  // selection when the entry taking the focus selects its text and so takes PRIMARY): the
  // field changed, but not back to its prior text. Failed with what it reads now. No paste
  // content avoids it (GTK ignores an empty paste; any other text lands at the caret).
  static constexpr const char* undoPastedAfterFocusLeft =
      "the field took the undo's paste after its focus had left";
  // An undo's key whose field stayed as it was while the focus went elsewhere.
  static constexpr const char* undoMayBeElsewhere =
      "the undo's key may have gone into another field";
  // The field's application left every read of its text unanswered (a loaded machine): before
  // the undo nothing was touched; after its delete or key, whether it went is unknown.
  static constexpr const char* textUnanswered = "the app didn't say in time what the field holds";
  static constexpr const char* undoUnconfirmed =
      "the app didn't say in time what the field holds after the undo";

  // The error, or a hand run's failure reason, says the text was left on the clipboard.
  static bool leftOnClipboard(const InsertError& error);
  static bool leftOnClipboard(const std::string& failureReason);

  // Refuses an untypable text as blocked(untypable). Throws InsertError::noFocusedElement,
  // fallbackFailed(noKeyPath) with the text left on the clipboard, or fallbackFailed("couldn't
  // confirm the insert") when a write may have happened but can't be confirmed.
  InsertOutcome insert(const std::string& text, const InsertTarget& target) override;
  // Puts the field back to `prior` while it still holds exactly `expecting`: deletes the
  // run `expecting` holds beyond `prior`, and nothing else.
  RestoreOutcome restoreField(const std::string& prior, const std::string& expecting,
                              const InsertTarget& target);

  // The front application, its window, the focused element and its subrole: what a draft
  // flow captures at the operator's click, before it asks for a reply.
  std::optional<InsertTarget> currentTarget();
  std::optional<std::string> focusedSubrole();
  bool focusedFieldIsEditable();
  // The focused field's text; none for a secure field (never read) or no field.
  std::optional<std::string> focusedFieldText();
  // The text of the field focused inside the target's own process, whatever is in front;
  // none when that is not the field the target names.
  std::optional<std::string> fieldTextOf(const InsertTarget& target);
  // The text of the field the last insert for `target` wrote into, wherever the focus is
  // now; else as fieldTextOf.
  std::optional<std::string> writtenFieldText(const InsertTarget& target);

 private:
  class Busy;
  // What the next step touches: the captured element through the bus, or whatever holds
  // the keyboard focus (a synthesized key).
  enum class Reach { element, keys };
  bool frontMatches(const InsertTarget& target);
  std::string keysRefusal(FocusedElement& element, const InsertTarget& target);
  bool stillTarget(FocusedElement& element, const InsertTarget& target, Reach reach);
  DesktopAccess::KeyGuard keyGuard(FocusedElement& element, const InsertTarget& target);
  FocusedLookup focusedAnswering(const InsertTarget& target);
  // The element's role and whether it takes input, asked again a few times while the
  // application gives no answer in time (a loaded machine): an element that did not answer
  // is not therefore no field, nor read-only.
  std::optional<std::string> roleAnswering(FocusedElement& element);
  std::optional<FieldCaret> caretAnswering(FocusedElement& element);
  // Puts back the caret and selection `target` captured where the field selected text of
  // its own since; why not, when it cannot (nothing is typed then).
  std::optional<std::string> unselectFieldsOwn(FocusedElement& element, const InsertTarget& target);
  bool acceptsInputAnswering(FocusedElement& element);
  // The element the last insert for `target` wrote into, else the one focused in its
  // process; `unanswered` says why there is none, when there is none.
  std::shared_ptr<FocusedElement> elementFor(const InsertTarget& target,
                                             bool* unanswered = nullptr);
  // The paste fallback; `prior` is the field before anything was typed.
  InsertOutcome pasteAtCaret(const std::string& text, FocusedElement& element,
                             const std::optional<std::string>& prior, const InsertTarget& target);
  // Polls until the field shows `text` (and did not already, unchanged); false when it
  // never does within the settle checks (the served checks once the desktop handed a
  // paste's text to its application), or, after a paste (`pasted`), once the desktop
  // refused that paste its clipboard.
  bool awaitLanded(FocusedElement& element, const std::string& text,
                   const std::optional<std::string>& prior, const InsertTarget& target,
                   bool pasted = false);
  // After a write that pushed some of the field's own text out: writes `prior` back through
  // the element and reads it back; true only when the field holds exactly `prior` again.
  bool putBack(FocusedElement& element, const std::string& prior, const std::string& now,
               const InsertTarget& target);
  // Polls until the field reads `expected`: the settle checks, the served checks once a read
  // went unanswered.
  bool awaitFieldEquals(FocusedElement& element, const std::string& expected);
  // The undo's removal of `span` of `current` where the field ignores the accessible
  // delete: a paste over it through the clipboard, which a window that moved its focus
  // before asking gets nothing from.
  RestoreOutcome pasteOverRun(FocusedElement& element, const std::string& prior,
                              const std::string& current, const InsertUndo::Span& span,
                              const InsertTarget& target);
  // After a write or a key into `element` that did not show the reply: what it left.
  InsertOutcome afterMiss(const std::string& text, FocusedElement& element,
                          const std::optional<std::string>& prior, const InsertTarget& target,
                          bool keyed);
  InsertOutcome landedExactly(const std::string& text, const std::optional<std::string>& prior,
                              const InsertTarget& target);
  std::optional<ClipboardContents> borrowClipboard();

  // The field an insert left waiting on the keys prompt: the next insert for that target
  // types only into the same element holding the same text.
  struct Waiting {
    InsertTarget target;
    std::optional<std::string> identity;
    std::optional<std::string> text;
  };

  // Settles until the field `identity` names holds the keyboard in the target's front
  // window again, at most promptRefocusSettles times.
  void awaitBackAfterPrompt(const InsertTarget& target, const std::optional<std::string>& identity);
  bool backAfterPrompt(const InsertTarget& target, const std::optional<std::string>& identity);

  std::shared_ptr<DesktopAccess> desktop_;
  bool busy_ = false;
  std::optional<Waiting> waiting_;
  // The target an undo's paste left waiting on the keys prompt.
  std::optional<InsertTarget> undoWaiting_;
  // The element the last insert wrote into, and the target it was for.
  std::optional<std::pair<InsertTarget, std::shared_ptr<FocusedElement>>> written_;
  std::optional<std::pair<InsertTarget, Landing>> landing_;
};

// The target's field text, for the inserter hand's read-back: before the write the field
// focused in the target's own process, never whatever another window holds; after it the
// field the typist wrote into, wherever the window moved its focus since. A secure field
// reads as absent.
class FocusedFieldReadback final : public FieldReadback {
 public:
  explicit FocusedFieldReadback(std::shared_ptr<AccessibilityInserter> inserter)
      : inserter_(std::move(inserter)) {}
  std::optional<std::string> read(const InsertTarget& target) override {
    return inserter_->fieldTextOf(target);
  }
  std::optional<std::string> readWritten(const InsertTarget& target) override {
    return inserter_->writtenFieldText(target);
  }

 private:
  std::shared_ptr<AccessibilityInserter> inserter_;
};

}  // namespace lumo
