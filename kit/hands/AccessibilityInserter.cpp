#include "kit/hands/AccessibilityInserter.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <utility>

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/hands/InsertPolicy.hpp"
#include "kit/hands/InsertUndo.hpp"
#include "kit/hands/InsertVerify.hpp"

namespace lumo {

namespace {

constexpr std::array<std::string_view, 3> kEditableRoles = {"AXTextField", "AXTextArea",
                                                            "AXComboBox"};
constexpr const char* kAnotherRunning = "another insert is running";
constexpr const char* kWindowChanged = "the window changed";
constexpr const char* kUndoMissed = "the undo didn't land";

bool isSecure(FocusedElement& element) { return element.subrole() == InsertPolicy::secureSubrole; }

bool isEditableRole(const std::optional<std::string>& role) {
  if (!role) return false;
  for (auto editable : kEditableRoles) {
    if (*role == editable) return true;
  }
  return false;
}

// A secure field's value is never read.
std::optional<std::string> readField(FocusedElement& element) {
  if (isSecure(element)) return std::nullopt;
  return element.text();
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b && text::nfc(*a) == text::nfc(*b);
}

// The field's text, asked again while the application leaves the read unanswered (a loaded
// machine): no answer is neither the text expected nor another.
std::optional<std::string> textAnswering(DesktopAccess& desktop, FocusedElement& element) {
  auto text = readField(element);
  for (int i = 0; !text && i < AccessibilityInserter::settleChecks && !isSecure(element); ++i) {
    desktop.settle();
    text = readField(element);
  }
  return text;
}

// `now` is `prior` with one run replaced by exactly `text` (a selection the reply took the
// place of), in bytes.
bool replacedOneRun(std::string_view prior, std::string_view now, std::string_view text) {
  if (now.size() < text.size() || now.size() - text.size() > prior.size()) return false;
  std::size_t head = 0;
  while (head < prior.size() && head < now.size() && prior[head] == now[head]) ++head;
  std::size_t tail = 0;
  while (tail < prior.size() && tail < now.size() &&
         prior[prior.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  // The reply sits at `at`: what is before it is the start of the prior text, what is after
  // it the end.
  const std::size_t rest = now.size() - text.size();
  const std::size_t from = rest > tail ? rest - tail : 0;
  for (std::size_t at = from; at <= std::min(head, rest); ++at) {
    if (now.substr(at, text.size()) == text) return true;
  }
  return false;
}

std::size_t scalarCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::int64_t charCount(const std::string& text) {
  return static_cast<std::int64_t>(text::characterCount(text));
}

// Byte offset of Unicode scalar `n` of valid UTF-8 `s`.
std::size_t byteOfScalar(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n-- == 0) break;
  }
  return i;
}

// `now` is `prior` with the selection the person had at the click replaced by `text`.
bool replacedTheirSelection(const std::string& prior, const std::string& now,
                            const std::string& text, const std::optional<FieldCaret>& chosen) {
  if (!chosen || !chosen->selects() || chosen->to > scalarCount(prior)) return false;
  const std::size_t from = byteOfScalar(prior, chosen->from), to = byteOfScalar(prior, chosen->to);
  return text::nfc(prior.substr(0, from) + text + prior.substr(to)) == text::nfc(now);
}

// The field after a write of `text` lost some of its own text: it holds neither the prior
// text with one run put in, nor with the person's selection at the click (`chosen`) replaced
// by the reply. A length limit does this where the toolkit sets the whole text and cuts its
// end (Qt's line edit); so does a selection the field made itself as the reply arrived.
bool pushedOut(const std::optional<std::string>& prior, const std::optional<std::string>& now,
               const std::string& text, const std::optional<FieldCaret>& chosen) {
  if (!prior || !now || sameText(now, prior)) return false;
  return !InsertUndo::insertedSpan(*prior, *now) &&
         !replacedTheirSelection(*prior, *now, text, chosen);
}

// The field shows `text` now, and did not already before, unchanged; and it kept its own.
bool landed(const std::optional<std::string>& now, const std::string& text,
            const std::optional<std::string>& prior, const std::optional<FieldCaret>& chosen) {
  if (!InsertVerify::pasteLanded(now, text) || pushedOut(prior, now, text, chosen)) return false;
  return !InsertVerify::pasteLanded(prior, text) || !sameText(now, prior);
}

// What the undo's paste covers in `current` to take out `span`: the run and one
// neighbouring character of the text around it, the one before it where there is one, and
// the text that puts that character back (none when the run is the whole field).
struct Cover {
  std::size_t from = 0, to = 0;  // Unicode scalars
  std::string text;
};
Cover coverOf(std::string_view current, const InsertUndo::Span& span) {
  Cover cover{span.from, span.from + span.length, ""};
  std::size_t at = 0;
  if (cover.from > 0) {
    at = --cover.from;
  } else if (cover.to < scalarCount(current)) {
    at = cover.to++;
  } else {
    return cover;
  }
  const std::size_t a = byteOfScalar(current, at), b = byteOfScalar(current, at + 1);
  cover.text = std::string(current.substr(a, b - a));
  return cover;
}

// The start of `text` a field kept when its length limit cut the rest: `now` is `prior`
// with that start put in once. None when the field holds anything else.
std::optional<std::string> keptStart(const std::optional<std::string>& prior,
                                     const std::optional<std::string>& now,
                                     const std::string& text) {
  if (!prior || !now) return std::nullopt;
  const auto span = InsertUndo::insertedSpan(*prior, *now);
  if (!span || span->length == 0) return std::nullopt;
  const std::size_t from = byteOfScalar(*now, span->from);
  const std::size_t to = byteOfScalar(*now, span->from + span->length);
  std::string run = now->substr(from, to - from);
  const std::string whole = text::nfc(text);
  const std::string part = text::nfc(run);
  if (part.size() >= whole.size() || !whole.starts_with(part)) return std::nullopt;
  return run;
}

}  // namespace

// Marks the inserter busy for one insert or undo. Called on the main thread, its settle
// waits run the app's event loop (the clipboard must be served meanwhile), so a second
// request can arrive mid-way; the app calls it from one worker, where none can.
class AccessibilityInserter::Busy {
 public:
  explicit Busy(bool& flag) : flag_(flag), acquired_(!flag) { flag_ = true; }
  ~Busy() {
    if (acquired_) flag_ = false;
  }
  bool acquired() const { return acquired_; }

 private:
  bool& flag_;
  bool acquired_;
};

bool AccessibilityInserter::leftOnClipboard(const InsertError& error) {
  return error.kind() == InsertError::Kind::fallbackFailed && error.reason() == noKeyPath;
}

// A hand run reports a thrown write as "write: " and the error's text.
bool AccessibilityInserter::leftOnClipboard(const std::string& failureReason) {
  return failureReason == std::string("write: ") + InsertError::fallbackFailed(noKeyPath).what();
}

bool AccessibilityInserter::waitingForKeys(const InsertOutcome& outcome) {
  const auto* blocked = outcome.as<InsertOutcome::Blocked>();
  return blocked && blocked->reason == keysPending;
}

bool AccessibilityInserter::waitingForKeys(const RestoreOutcome& outcome) {
  const auto* refused = std::get_if<RestoreOutcome::Refused>(&outcome.value);
  return refused && refused->reason == keysPending;
}

AccessibilityInserter::AccessibilityInserter(std::shared_ptr<DesktopAccess> desktop)
    : desktop_(std::move(desktop)) {}

bool AccessibilityInserter::frontMatches(const InsertTarget& target) {
  const auto current = desktop_->frontApp();
  return current && InsertVerify::targetMatches(target, *current);
}

// Checked immediately before every write and key: a window switch at any instant before
// it sends nothing to another process or into a password field. A write goes to the
// captured element itself; a key goes wherever the focus is, so before a key the element
// focused now must be the captured one: a window may move its own focus (to its password
// field, or to the next field) while we wait.
bool AccessibilityInserter::stillTarget(FocusedElement& element, const InsertTarget& target,
                                        Reach reach) {
  const auto front = desktop_->frontApp();
  if (!front || !InsertVerify::targetMatches(target, *front)) return false;
  const auto owner = target.pid ? target.pid : front->pid;
  const auto pid = element.pid();
  if (!owner || !pid || *pid != *owner) return false;
  if (isSecure(element)) return false;
  if (reach == Reach::element) return acceptsInputAnswering(element);
  const auto focused = focusedAnswering(target).element;
  if (!focused || isSecure(*focused)) return false;
  const auto captured = element.identity();
  return captured && focused->identity() == captured;
}

// An application still building its tree (a browser just started) may not answer the
// search for its focused element in time: while its window is still the target's, read
// again a few times before taking "no focused element" for an answer.
FocusedLookup AccessibilityInserter::focusedAnswering(const InsertTarget& target) {
  auto focused = desktop_->lookUpFocusedOf(target);
  int reads = 1;
  for (; !focused.element && reads <= settleChecks && frontMatches(target); ++reads) {
    desktop_->settle();
    focused = desktop_->lookUpFocusedOf(target);
  }
  if (reads > 1)
    log("hands", std::string(focused.element ? "the focused element came at read "
                                             : "no focused element in ") +
                     std::to_string(reads) + (focused.element ? "" : " reads") +
                     (focused.unanswered ? " (the last one not answered in time)" : ""));
  return focused;
}

std::optional<std::string> AccessibilityInserter::roleAnswering(FocusedElement& element) {
  auto role = element.role();
  for (int i = 0; !role && i < settleChecks; ++i) {
    desktop_->settle();
    role = element.role();
  }
  return role;
}

// Not taking input is an answer a slow application also gives by not answering: asked
// again before the field counts as read-only.
bool AccessibilityInserter::acceptsInputAnswering(FocusedElement& element) {
  bool takes = element.acceptsInput();
  for (int i = 0; !takes && i < settleChecks; ++i) {
    desktop_->settle();
    takes = element.acceptsInput();
  }
  return takes;
}

std::optional<FieldCaret> AccessibilityInserter::caretAnswering(FocusedElement& element) {
  auto caret = element.caret();
  for (int i = 0; !caret && i < settleChecks; ++i) {
    desktop_->settle();
    caret = element.caret();
  }
  return caret;
}

// A selection the field made after the click (a GTK entry, a web input that selects all it
// holds as it takes the focus back) would be typed over: the person's text replaced by a
// reply they meant to add. It goes; the person's own selection at the click stays theirs.
std::optional<std::string> AccessibilityInserter::unselectFieldsOwn(FocusedElement& element,
                                                                    const InsertTarget& target) {
  const auto& captured = target.caret;
  const auto sameRun = [&captured](const FieldCaret& now) {
    return captured && now.from == captured->from && now.to == captured->to;
  };
  // A field that never says where its caret is is typed into as it always was.
  const auto now = captured ? caretAnswering(element) : element.caret();
  if (!now) return captured ? std::optional<std::string>(caretUnanswered) : std::nullopt;
  if (!now->selects() || sameRun(*now)) return std::nullopt;
  if (!captured) return selectionUnknown;
  const auto text = readField(element);
  const std::size_t length = text ? scalarCount(*text) : now->to;
  const bool put = captured->selects() && captured->to <= length
                       ? element.selectRange(captured->from, captured->to)
                       : element.placeCaret(std::min(captured->at, length));
  // A browser tells the change a moment later: its page makes it, then tells the bus.
  const auto clear = [&sameRun](const std::optional<FieldCaret>& c) {
    return c && (!c->selects() || sameRun(*c));
  };
  auto after = put ? element.caret() : std::nullopt;
  for (int i = 0; put && !clear(after) && i < settleChecks; ++i) {
    desktop_->settle();
    after = element.caret();
  }
  const bool cleared = clear(after);
  log("hands", "the field selected " + std::to_string(now->to - now->from) +
                   " characters of its own after the click; " +
                   (cleared ? "put back as they were"
                    : put   ? "they stayed selected"
                            : "the field refused to put them back"));
  if (!cleared) return selectionNotCleared;
  return std::nullopt;
}

// The key's guard, asked by the desktop at the last instant before the key that acts.
DesktopAccess::KeyGuard AccessibilityInserter::keyGuard(FocusedElement& element,
                                                        const InsertTarget& target) {
  return [this, &element, &target] { return stillTarget(element, target, Reach::keys); };
}

std::shared_ptr<FocusedElement> AccessibilityInserter::elementFor(const InsertTarget& target,
                                                                  bool* unanswered) {
  if (written_ && written_->first == target) return written_->second;
  auto found = desktop_->lookUpFocusedOf(target);
  if (unanswered) *unanswered = !found.element && found.unanswered;
  return std::move(found.element);
}

bool AccessibilityInserter::typable(const std::string& text) {
  return text.find('\0') == std::string::npos && text::isValidUtf8(text);
}

std::optional<AccessibilityInserter::Landing> AccessibilityInserter::takeLanding(
    const InsertTarget& target) {
  auto taken = std::exchange(landing_, std::nullopt);
  if (taken && taken->first == target) return std::move(taken->second);
  return std::nullopt;
}

// Why a key cannot go to `element` now, in the words the operator reads.
std::string AccessibilityInserter::keysRefusal(FocusedElement& element,
                                               const InsertTarget& target) {
  if (!frontMatches(target)) return kWindowChanged;
  if (isSecure(element)) return "secure field";
  // A toolkit may name the field it moved its focus to only a moment later (GTK once idle):
  // meanwhile nothing is focused in a window that stayed in front.
  const auto focused = focusedAnswering(target);
  if (focused.element && focused.element->identity() != element.identity()) return focusLeftField;
  if (!focused.element && focused.unanswered) return fieldUnanswered;
  if (!focused.element && frontMatches(target)) return focusLeftField;
  return kWindowChanged;
}

InsertOutcome AccessibilityInserter::insert(const std::string& text, const InsertTarget& target) {
  if (!typable(text)) return InsertOutcome::blocked(untypable);
  const Busy busy(busy_);
  if (!busy.acquired()) return InsertOutcome::blocked(kAnotherRunning);
  landing_.reset();
  // A reply that waited on the keys prompt goes only where it was going, as it was then.
  std::optional<Waiting> waited;
  if (waiting_ && waiting_->target == target) waited = waiting_;
  waiting_.reset();
  if (waited) awaitBackAfterPrompt(target, waited->identity);
  if (!frontMatches(target)) return InsertOutcome::noField("focus moved");
  written_.reset();
  auto found = focusedAnswering(target);
  const std::shared_ptr<FocusedElement> element = std::move(found.element);
  if (!element) {
    if (!frontMatches(target)) return InsertOutcome::blocked(kWindowChanged);
    if (found.unanswered) return InsertOutcome::noField(fieldUnanswered);
    throw InsertError::noFocusedElement();
  }
  if (!target.element)
    return InsertOutcome::noField(target.elementUnanswered ? pointedFieldUnanswered
                                                           : noPointedField);
  if (waited && (!waited->identity || element->identity() != waited->identity))
    return InsertOutcome::noField("focus moved during the keys prompt");
  // Only the field the operator pointed at: a window that moved its focus to another of its
  // fields (its password field, the next one of a form) since then gets nothing.
  if (element->identity() != target.element) return InsertOutcome::blocked(focusLeftField);
  if (isSecure(*element)) return InsertOutcome::blocked("secure field");
  const auto role = roleAnswering(*element);
  if (!isEditableRole(role)) {
    const std::string name = role && !role->empty() ? *role : "unknown";
    return InsertOutcome::noField("focused element is " + name + ", not a text field");
  }
  if (!acceptsInputAnswering(*element)) return InsertOutcome::noField(readOnlyField);

  const auto prior = readField(*element);
  if (waited && !sameText(prior, waited->text) && prior != waited->text)
    return InsertOutcome::blocked("the field changed during the keys prompt");
  if (!stillTarget(*element, target, Reach::element)) return InsertOutcome::blocked(kWindowChanged);
  if (const auto refusal = unselectFieldsOwn(*element, target))
    return InsertOutcome::blocked(*refusal);
  // From here on the field may change: the hand's read-back and the undo read this element,
  // wherever the window moves its focus afterwards.
  written_.emplace(target, element);
  if (!element->canSetSelectedText()) return pasteAtCaret(text, *element, prior, target);
  // A write whose call went unanswered may still have landed: a loaded application takes a
  // long reply after the call's bound. Pasted on top, the reply would stand twice. Its
  // field is read first (the application answers that read after the write); only a field
  // plainly unchanged gets the paste at once.
  if (!element->setSelectedText(text) && sameText(readField(*element), prior))
    return pasteAtCaret(text, *element, prior, target);
  if (awaitLanded(*element, text, prior, target)) return landedExactly(text, prior, target);
  // Paste only into a field the direct write plainly left alone: anything else may hold
  // the text already, and a second copy is worse than asking the operator to look.
  const auto now = readField(*element);
  if (sameText(now, prior)) return pasteAtCaret(text, *element, prior, target);
  return afterMiss(text, *element, prior, target, false);
}

InsertOutcome AccessibilityInserter::landedExactly(const std::string& text,
                                                   const std::optional<std::string>& prior,
                                                   const InsertTarget& target) {
  landing_.emplace(target, Landing{Landing::Kind::exact, prior, text});
  return InsertOutcome::inserted(charCount(text));
}

// Every notice must be true: a field that took part of the reply was changed by Lumo, and
// a key whose field stayed unchanged while the focus went elsewhere may have typed there.
InsertOutcome AccessibilityInserter::afterMiss(const std::string& text, FocusedElement& element,
                                               const std::optional<std::string>& prior,
                                               const InsertTarget& target, bool keyed) {
  const auto now = readField(element);
  // Shown just after the waits ended: it landed all the same.
  if (landed(now, text, prior, target.caret)) return landedExactly(text, prior, target);
  // The person's own text goes back before anything is said: a reply that does not fit
  // beside it, or that went over a selection the field made itself, is no reply typed.
  if (prior && pushedOut(prior, now, text, target.caret) && putBack(element, *prior, *now, target))
    return InsertOutcome::noField(replacedOneRun(*prior, *now, text) ? typedOverSelection
                                                                     : doesNotFit);
  Landing landing{Landing::Kind::unconfirmed, prior, ""};
  if (isSecure(element)) {
    landing.kind = Landing::Kind::turnedSecure;
  } else if (auto kept = keptStart(prior, now, text)) {
    landing.kind = Landing::Kind::cut;
    landing.typed = std::move(*kept);
  } else if (keyed && sameText(now, prior)) {
    // Asked for its clipboard after the focus had left the field, the desktop handed out
    // nothing: the key placed nothing anywhere.
    if (desktop_->pasteRefused()) return InsertOutcome::noField(pasteRefused);
    if (const auto undo = desktop_->lastUndoElsewhere();
        undo != DesktopAccess::UndoElsewhere::none) {
      landing.kind = Landing::Kind::elsewhere;
      landing_.emplace(target, std::move(landing));
      return InsertOutcome::noField(
          undo == DesktopAccess::UndoElsewhere::redone ? undoRedoneElsewhere : undoWentElsewhere);
    }
    const auto focused = desktop_->focusedElementOf(target);
    // Still in the field and nothing in it: the paste went nowhere.
    if (focused && focused->identity() == element.identity() && !isSecure(*focused))
      return InsertOutcome::noField("paste didn't land");
    landing.kind = Landing::Kind::elsewhere;
  }
  const auto kind = landing.kind;
  landing_.emplace(target, std::move(landing));
  switch (kind) {
    case Landing::Kind::cut:
      return InsertOutcome::noField(cutAtLimit);
    case Landing::Kind::elsewhere:
      return InsertOutcome::noField(mayBeElsewhere);
    case Landing::Kind::turnedSecure:
      return InsertOutcome::blocked(turnedSecure);
    default:
      break;
  }
  throw InsertError::fallbackFailed("couldn't confirm the insert");
}

// The prompt held the keyboard: as it closes, the desktop hands the focus back to the
// operator's window and the window to its field a moment later, each in flight when the
// answer arrives. Read halfway, another window or element is in front. The checks after
// this stay as strict; a window that does not come back is declined as before.
void AccessibilityInserter::awaitBackAfterPrompt(const InsertTarget& target,
                                                 const std::optional<std::string>& identity) {
  const auto start = std::chrono::steady_clock::now();
  const bool frontAtAnswer = frontMatches(target);
  int settles = 0;
  for (; settles < promptRefocusSettles && !backAfterPrompt(target, identity); ++settles)
    desktop_->settle();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  log("hands", std::string(settles < promptRefocusSettles ? "the field held the keyboard again "
                                                          : "the field did not come back ") +
                   std::to_string(ms) + " ms after the keys prompt (" + std::to_string(settles) +
                   " settles; its window " + (frontAtAnswer ? "was" : "was not") +
                   " in front at the answer)");
}

bool AccessibilityInserter::backAfterPrompt(const InsertTarget& target,
                                            const std::optional<std::string>& identity) {
  if (!identity || !frontMatches(target)) return false;
  const auto element = desktop_->focusedElementOf(target);
  return element && element->identity() == identity && stillTarget(*element, target, Reach::keys);
}

bool AccessibilityInserter::awaitLanded(FocusedElement& element, const std::string& text,
                                        const std::optional<std::string>& prior,
                                        const InsertTarget& target, bool pasted) {
  const auto& chosen = target.caret;
  auto now = readField(element);
  if (landed(now, text, prior, chosen)) return true;
  for (int i = 0; !pushedOut(prior, now, text, chosen); ++i) {
    // Handed to the application, the text is on its way: a loaded one shows it late.
    if (i >= (pasted && desktop_->pasteServed() ? servedChecks : settleChecks)) break;
    if (pasted && desktop_->pasteRefused()) return false;
    desktop_->settle();
    now = readField(element);
    if (landed(now, text, prior, chosen)) return true;
  }
  return false;
}

// The whole field is written again rather than the lost run alone: its caret cannot be
// placed reliably through every toolkit, and a field that cuts its text at a limit is
// plain text, with no formatting to lose.
bool AccessibilityInserter::putBack(FocusedElement& element, const std::string& prior,
                                    const std::string& now, const InsertTarget& target) {
  if (!element.canSetSelectedText() || !stillTarget(element, target, Reach::element)) return false;
  const bool written =
      element.deleteRange(0, scalarCount(now)) && (prior.empty() || element.setSelectedText(prior));
  const bool back = written && awaitFieldEquals(element, prior) && readField(element) == prior;
  log("hands", std::string("the field's limit pushed some of its own text out; ") +
                   (back ? "it was put back exactly" : "it could not be put back"));
  return back;
}

// The person's copy comes back whole, whatever its size: every format, byte for byte. One
// that cannot be read whole is not borrowed at all.
std::optional<ClipboardContents> AccessibilityInserter::borrowClipboard() {
  return desktop_->clipboard();
}

InsertOutcome AccessibilityInserter::pasteAtCaret(const std::string& text, FocusedElement& element,
                                                  const std::optional<std::string>& prior,
                                                  const InsertTarget& target) {
  // The key path first: the operator's clipboard is borrowed only once a key can follow.
  // While the desktop asks the operator (for minutes, perhaps) it holds their own copy, and
  // the reply is typed when the caller runs again on the answer. A clipboard set and taken
  // back at once is what a desktop that bridges it to another display server may be
  // fetching meanwhile.
  const KeyPost ready = stillTarget(element, target, Reach::keys) ? desktop_->readyKeys(target)
                                                                  : KeyPost::focusElsewhere;
  if (ready == KeyPost::pending) {
    waiting_ = Waiting{target, element.identity(), prior};
    written_.reset();
    return InsertOutcome::blocked(keysPending);
  }
  // Without a key path the reply stays on the clipboard, concealed, for the operator to
  // paste: handing the old copy back would leave them with nothing.
  if (ready == KeyPost::noEventSource) {
    desktop_->setConcealedClipboard(text);
    throw InsertError::fallbackFailed(noKeyPath);
  }
  if (ready != KeyPost::sent) return InsertOutcome::blocked(keysRefusal(element, target));

  const auto borrowed = borrowClipboard();
  // The operator's copy must come back: without it in hand, the clipboard is not borrowed.
  if (!borrowed) return InsertOutcome::noField(clipboardUnread);
  const ClipboardContents& saved = *borrowed;
  desktop_->setConcealedClipboard(text);
  // At the last instant too: a field selects its text as it takes the focus back, which may
  // be just now.
  std::optional<std::string> unselected;
  const auto guard = [this, &element, &target, &unselected] {
    unselected.reset();
    if (!stillTarget(element, target, Reach::keys)) return false;
    unselected = unselectFieldsOwn(element, target);
    return !unselected;
  };
  const KeyPost posted = stillTarget(element, target, Reach::keys)
                             ? desktop_->postPaste(target, guard)
                             : KeyPost::focusElsewhere;
  if (posted == KeyPost::noEventSource) throw InsertError::fallbackFailed(noKeyPath);
  if (posted == KeyPost::pending) {
    desktop_->setClipboard(saved);
    waiting_ = Waiting{target, element.identity(), prior};
    written_.reset();
    return InsertOutcome::blocked(keysPending);
  }
  if (posted == KeyPost::clipboardNotShared) {
    desktop_->setClipboard(saved);
    return InsertOutcome::noField("the desktop did not take up the clipboard");
  }
  if (posted != KeyPost::sent) {
    desktop_->setClipboard(saved);
    return InsertOutcome::blocked(unselected ? *unselected : keysRefusal(element, target));
  }
  const bool shown = awaitLanded(element, text, prior, target, true);
  desktop_->setClipboard(saved);
  if (shown) return landedExactly(text, prior, target);
  return afterMiss(text, element, prior, target, true);
}

// After a change the application said it made: only its answers count as checks. A read it
// left unanswered is the application still busy with the change (a loaded one taking a long
// run out answers nothing meanwhile): asked again for as long as a served paste is waited for.
bool AccessibilityInserter::awaitFieldEquals(FocusedElement& element, const std::string& expected) {
  int answered = 0, unanswered = 0;
  for (;;) {
    const auto now = readField(element);
    if (sameText(now, expected)) return true;
    if (now ? ++answered > settleChecks : ++unanswered > servedChecks) return false;
    desktop_->settle();
  }
}

AccessibilityInserter::RestoreOutcome AccessibilityInserter::restoreField(
    const std::string& prior, const std::string& expecting, const InsertTarget& target) {
  const Busy busy(busy_);
  if (!busy.acquired()) return RestoreOutcome::refused(kAnotherRunning);
  if (std::exchange(undoWaiting_, std::nullopt) == target) {
    const auto written = elementFor(target);
    awaitBackAfterPrompt(target, written ? written->identity() : std::nullopt);
  }
  if (!frontMatches(target)) return RestoreOutcome::refused("focus moved");
  // The field the reply went into, when this typist wrote it; else the one in focus.
  bool unanswered = false;
  const auto element = elementFor(target, &unanswered);
  if (!element) {
    if (!frontMatches(target)) return RestoreOutcome::refused(kWindowChanged);
    return RestoreOutcome::refused(unanswered ? fieldUnanswered : "no focused field");
  }
  const bool written = written_ && written_->first == target;
  if (!written && (!target.element || element->identity() != target.element))
    return RestoreOutcome::refused(focusLeftField);
  if (isSecure(*element)) return RestoreOutcome::refused("secure field");
  if (!isEditableRole(roleAnswering(*element)))
    return RestoreOutcome::refused("no editable field in focus");
  if (!acceptsInputAnswering(*element)) return RestoreOutcome::refused(readOnlyField);
  const auto current = textAnswering(*desktop_, *element);
  if (!current) return RestoreOutcome::refused(textUnanswered);
  if (!sameText(current, expecting)) return RestoreOutcome::refused("the field changed");
  // Only the typed run goes: the rest of the field, its formatting included, stays.
  const auto span = InsertUndo::insertedSpan(prior, *current);
  if (!span) return RestoreOutcome::refused("the field changed");
  const std::size_t from = span->from, to = span->from + span->length;
  if (!stillTarget(*element, target, Reach::element))
    return RestoreOutcome::refused(kWindowChanged);
  // A delete whose answer missed the call's bound may still have gone through: a loaded
  // application takes a long run out after it. Only a field read plainly unchanged goes on
  // to the paste at once; a paste over a run already gone would cut the person's text.
  const bool answered = element->deleteRange(from, to);
  if ((answered || !sameText(readField(*element), expecting)) && awaitFieldEquals(*element, prior))
    return RestoreOutcome::restored();
  // Seen back at a read the application answered late, the delete was made; only a field
  // still holding the run exactly takes the paste over it.
  const auto now = textAnswering(*desktop_, *element);
  if (sameText(now, prior)) return RestoreOutcome::restored();
  if (!now) return RestoreOutcome::failed(undoUnconfirmed);
  const auto nowSpan = InsertUndo::insertedSpan(prior, *now);
  if (!sameText(now, expecting) || !nowSpan) return RestoreOutcome::failed(kUndoMissed);
  return pasteOverRun(*element, prior, *now, *nowSpan, target);
}

// The run goes by a paste over it, never by a BackSpace: a window may move its focus as a
// key arrives, and the key acts on whichever field holds the focus then. A BackSpace there
// deletes the person's text; the paste's clipboard is refused to a field that no longer
// holds the focus, so the moved key pastes nothing. Where the field had text before the
// reply, the paste covers the run and one neighbouring character of that text, and puts
// that character back: a toolkit may ignore a paste of nothing.
AccessibilityInserter::RestoreOutcome AccessibilityInserter::pasteOverRun(
    FocusedElement& element, const std::string& prior, const std::string& current,
    const InsertUndo::Span& span, const InsertTarget& target) {
  const Cover cover = coverOf(current, span);
  if (!element.selectRange(cover.from, cover.to))
    return RestoreOutcome::refused("this field doesn't let Lumo select");
  // The key path first: the operator's clipboard is borrowed only once a key can follow.
  const KeyPost ready = stillTarget(element, target, Reach::keys) ? desktop_->readyKeys(target)
                                                                  : KeyPost::focusElsewhere;
  // The run stays selected: the caller runs the undo again, every check included, once
  // the keys prompt is answered.
  if (ready == KeyPost::pending) {
    undoWaiting_ = target;
    return RestoreOutcome::refused(keysPending);
  }
  if (ready == KeyPost::noEventSource) return RestoreOutcome::refused(noKeyPath);
  if (ready != KeyPost::sent) return RestoreOutcome::refused(keysRefusal(element, target));
  const auto borrowed = borrowClipboard();
  if (!borrowed) return RestoreOutcome::refused(clipboardUnread);
  desktop_->setConcealedClipboard(cover.text);
  const KeyPost posted = stillTarget(element, target, Reach::keys)
                             ? desktop_->postPaste(target, keyGuard(element, target))
                             : KeyPost::focusElsewhere;
  if (posted != KeyPost::sent) {
    desktop_->setClipboard(*borrowed);
    switch (posted) {
      case KeyPost::pending:
        undoWaiting_ = target;
        return RestoreOutcome::refused(keysPending);
      case KeyPost::noEventSource:
        return RestoreOutcome::refused(noKeyPath);
      case KeyPost::clipboardNotShared:
        return RestoreOutcome::refused("the desktop did not take up the clipboard");
      default:
        return RestoreOutcome::refused(keysRefusal(element, target));
    }
  }
  bool back = sameText(readField(element), prior);
  for (int i = 0; !back && !desktop_->pasteRefused(); ++i) {
    // Handed to the field's application, the paste is on its way: a loaded one shows it late,
    // as the insert's does.
    if (i >= (desktop_->pasteServed() ? servedChecks : settleChecks)) break;
    desktop_->settle();
    back = sameText(readField(element), prior);
  }
  desktop_->setClipboard(*borrowed);
  // Seen just after the waits, or at a read the application answered late: it landed.
  if (back || sameText(textAnswering(*desktop_, element), prior)) return RestoreOutcome::restored();
  // The caret back where the reply ended: a selection left over the run and a character of
  // the operator's would go with their next key.
  element.selectRange(span.from + span.length, span.from + span.length);
  // Asked for after the focus left the field, the clipboard handed out nothing.
  if (desktop_->pasteRefused()) return RestoreOutcome::refused(undoKeyRefused);
  // Served while the field held the focus, the paste may still go in after it left: the
  // field then holds neither the reply nor its prior text, and the notice says what it holds.
  const auto after = textAnswering(*desktop_, element);
  if (!after) return RestoreOutcome::failed(undoUnconfirmed);
  if (!sameText(after, current) && !sameText(after, prior))
    return RestoreOutcome::failedLeaving(undoPastedAfterFocusLeft, *after);
  const auto focused = focusedAnswering(target).element;
  if (sameText(after, current) &&
      (!focused || focused->identity() != element.identity() || isSecure(*focused)))
    return RestoreOutcome::failed(undoMayBeElsewhere);
  return RestoreOutcome::failed(kUndoMissed);
}

std::optional<InsertTarget> AccessibilityInserter::currentTarget() {
  auto target = desktop_->frontApp();
  if (!target) return std::nullopt;
  // The field itself, with the rest: what the operator pointed at is what gets typed into.
  const auto found = desktop_->lookUpFocused();
  if (const auto& element = found.element) {
    target->focusedSubrole = element->subrole();
    target->element = element->identity();
    // Where the person's caret and selection are: the field may select its own text later.
    if (target->focusedSubrole != InsertPolicy::secureSubrole) target->caret = element->caret();
  }
  target->elementUnanswered = !found.element && found.unanswered;
  target->privacy = desktop_->privacyOf(*target);
  return target;
}

std::optional<std::string> AccessibilityInserter::focusedSubrole() {
  const auto element = desktop_->focusedElement();
  if (!element) return std::nullopt;
  return element->subrole();
}

bool AccessibilityInserter::focusedFieldIsEditable() {
  const auto element = desktop_->focusedElement();
  return element && !isSecure(*element) && isEditableRole(element->role()) &&
         element->acceptsInput();
}

std::optional<std::string> AccessibilityInserter::focusedFieldText() {
  const auto element = desktop_->focusedElement();
  if (!element) return std::nullopt;
  return readField(*element);
}

std::optional<std::string> AccessibilityInserter::fieldTextOf(const InsertTarget& target) {
  const auto element = desktop_->focusedElementOf(target);
  if (!element || (target.element && element->identity() != target.element)) return std::nullopt;
  return readField(*element);
}

// The undo decides on this read: one the application left unanswered is asked again.
std::optional<std::string> AccessibilityInserter::writtenFieldText(const InsertTarget& target) {
  if (written_ && written_->first == target) return textAnswering(*desktop_, *written_->second);
  return fieldTextOf(target);
}

}  // namespace lumo
