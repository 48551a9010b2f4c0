#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kit/hands/DesktopAccess.hpp"
#include "kit/hands/Inserter.hpp"

namespace lumo {

// The app's typist: puts an approved reply into the focused field of the captured target
// through the desktop's accessibility interface, else by Ctrl+V through a borrowed,
// concealed clipboard, and takes it back out on undo by deleting only what it typed.
// Every write and key is guarded immediately before it (same application, process and
// window; the element of that process; never a password field; an editable role) and read
// back from the target's element. Holds nothing between calls but the flag that refuses a second
// insert or undo begun while one waits.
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
      bool operator==(const Failed&) const = default;
    };
    struct Restored {
      bool operator==(const Restored&) const = default;
    };
    std::variant<Refused, Failed, Restored> value;
    static RestoreOutcome refused(std::string r) { return {Refused{std::move(r)}}; }
    static RestoreOutcome failed(std::string r) { return {Failed{std::move(r)}}; }
    static RestoreOutcome restored() { return {Restored{}}; }
    bool operator==(const RestoreOutcome&) const = default;
  };

  // Checks after the first before a wait counts as lost: 10 settle waits of about 50 ms.
  static constexpr int settleChecks = 10;
  // The most clipboard data a paste puts back in every format; beyond it, text only.
  static constexpr std::size_t clipboardRestoreLimit = 8u << 20;

  explicit AccessibilityInserter(std::shared_ptr<DesktopAccess> desktop);

  // The fallback's reason when no key can be sent here (a Wayland desktop without a key
  // path): the text is then left on the clipboard, concealed, for the operator to paste.
  static constexpr const char* noKeyPath = "no event source";
  // The error, or a hand run's failure reason, says the text was left on the clipboard.
  static bool leftOnClipboard(const InsertError& error);
  static bool leftOnClipboard(const std::string& failureReason);

  // Throws InsertError::noFocusedElement, fallbackFailed(noKeyPath) with the text left on
  // the clipboard, or fallbackFailed("couldn't confirm the insert") when a write may have
  // happened but can't be confirmed.
  InsertOutcome insert(const std::string& text, const InsertTarget& target) override;
  // Puts the field back to `prior` while it still holds exactly `expecting`: deletes the
  // run `expecting` holds beyond `prior`, and nothing else.
  RestoreOutcome restoreField(const std::string& prior, const std::string& expecting,
                              const InsertTarget& target);

  // The front application, its window and the focused element's subrole: what a draft
  // flow captures before it asks for a reply.
  std::optional<InsertTarget> currentTarget();
  std::optional<std::string> focusedSubrole();
  bool focusedFieldIsEditable();
  // The focused field's text; none for a secure field (never read) or no field.
  std::optional<std::string> focusedFieldText();
  // The text of the field focused inside the target's own process, whatever is in front.
  std::optional<std::string> fieldTextOf(const InsertTarget& target);

 private:
  class Busy;
  bool frontMatches(const InsertTarget& target);
  bool stillTarget(FocusedElement& element, const InsertTarget& target);
  // The paste fallback; `prior` is the field before anything was typed.
  InsertOutcome pasteAtCaret(const std::string& text, FocusedElement& element,
                             const std::optional<std::string>& prior, const InsertTarget& target);
  // Polls until the field shows `text` (and did not already, unchanged); false when it
  // never does within the settle checks.
  bool awaitLanded(FocusedElement& element, const std::string& text,
                   const std::optional<std::string>& prior);
  bool awaitFieldEquals(FocusedElement& element, const std::string& expected);
  ClipboardContents borrowClipboard();

  std::shared_ptr<DesktopAccess> desktop_;
  bool busy_ = false;
};

// The target's field text, for the inserter hand's read-back: the field focused in the
// target's own process, never whatever another window holds; a secure field reads as
// absent.
class FocusedFieldReadback final : public FieldReadback {
 public:
  explicit FocusedFieldReadback(std::shared_ptr<AccessibilityInserter> inserter)
      : inserter_(std::move(inserter)) {}
  std::optional<std::string> read(const InsertTarget& target) override {
    return inserter_->fieldTextOf(target);
  }

 private:
  std::shared_ptr<AccessibilityInserter> inserter_;
};

}  // namespace lumo
