#include "kit/hands/AccessibilityInserter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <variant>

#include "kit/base/Text.hpp"
#include "kit/hands/InsertPolicy.hpp"

namespace lumo {
namespace {

using Restore = AccessibilityInserter::RestoreOutcome;

// A desktop in memory: one front window with one focused field. Typing lands at the end
// of the field (or replaces the selected range); a paste shows after `pasteDelay` settle
// waits; the clipboard keeps every format.
struct ScriptedDesktop final : DesktopAccess {
  struct Field {
    std::optional<std::string> role = "AXTextArea";
    std::optional<std::string> subrole;
    std::optional<std::string> text = "";
    bool settable = true;
    bool directWorks = true;    // the write call succeeds…
    bool directApplies = true;  // …and changes the text
    bool directAnswers = true;  // …and its answer comes within the call's bound
    bool selectable = true;
    std::optional<std::pair<std::size_t, std::size_t>> selected;  // in scalars
    bool caretAnswers = true;  // the application says where the caret and selection are
    // The field selects this run as the write arrives, after every check.
    std::optional<std::pair<std::size_t, std::size_t>> selectAtWrite;
    std::optional<std::size_t> limit;  // the most scalars it holds: the rest of a text is cut
    // Where typing goes when nothing is selected, in scalars (none: the end).
    std::optional<std::size_t> caret;
    // A write sets the whole text and the limit cuts its end, the field's own text after the
    // caret included (Qt's line edit through accessibility); a paste cuts only what it adds.
    bool writeSetsWholeText = false;
    bool takesInput = true;  // not read-only, not disabled
    // Reads of its role and of its input state the application leaves unanswered first (a
    // loaded machine): no role, and no input taken. The silent input reads begin after
    // `inputReadsBeforeSilence` answered ones.
    int silentRoleReads = 0, silentInputReads = 0, inputReadsBeforeSilence = 0;
    // Reads of its text left unanswered next, and as many again once a delete was made.
    int silentTextReads = 0, silentReadsAfterDelete = 0;
    bool deleteAnswers = true;  // the delete's answer comes within the call's bound
    int textReads = 0;
    std::function<void()> afterDelete;  // runs as the accessible delete is handled
    std::int32_t pid = 42;
  };
  std::optional<InsertTarget> front =
      InsertTarget{"org.gnome.Evolution", "Evolution", "Re: invoice", std::nullopt, 42, "7"};
  std::optional<Field> field = Field{};
  ClipboardContents board = {{"text/plain;charset=utf-8", "operator's copy"}, {"image/png", "PNG"}};
  bool concealed = false;
  bool unreadable = false;        // the clipboard cannot be read whole
  int concealedWrites = 0;        // times the reply went onto the clipboard
  ClipboardContents seenByPaste;  // the clipboard as the target application read it
  bool eventSource = true;
  bool keysElsewhere = false;  // the keyboard focus left the target's window
  int pasteDelay = 0;          // settle waits before a paste shows; -1: never
  // The desktop tells that the paste's text went to the field's application; a paste
  // pending then shows as the clipboard is put back.
  bool tellsServed = false;
  bool showsAtPutBack = false;
  bool served = false;
  int pending = -1;
  std::string pendingText;
  int settles = 0;
  std::function<void()> onSettle;
  int pastes = 0;
  int deletes = 0;  // BackSpaces sent
  // The object that holds the focus: the window may move it to another field of its own
  // (one that takes no text here), at a settle wait or as Control goes down. Empty: the
  // window names no focused element.
  std::string focusedObject = "field";
  bool hopAtKey = false;
  // The field selects this run as Control goes down, before the key's guard is asked.
  std::optional<std::pair<std::size_t, std::size_t>> selectAtKey;
  std::string hopTo = "other";
  // Runs once a paste's guard has passed, before the key acts: the window may move its
  // focus then (the key goes to the field focused at that moment) or turn the field secure.
  std::function<void()> afterGuard;
  // The clipboard hands out nothing to a paste asked for after the focus left the field,
  // and says so (the desktop's focus check at the request).
  bool refusesMovedPaste = false;
  bool refused = false;
  UndoElsewhere undoElsewhere = UndoElsewhere::none;
  // The desktop's keys prompt is up: every key is pending until the test answers.
  bool asking = false;
  std::vector<std::function<void()>> keyWaiters;

  class Element final : public FocusedElement {
   public:
    explicit Element(ScriptedDesktop& d) : d_(d), identity_(d.focusedObject) {}
    std::optional<std::string> role() override {
      if (d_.field->silentRoleReads > 0 && d_.field->silentRoleReads--) return std::nullopt;
      return d_.field->role;
    }
    std::optional<std::string> subrole() override { return d_.field->subrole; }
    std::optional<std::int32_t> pid() override { return d_.field->pid; }
    std::optional<std::string> identity() override { return identity_; }
    std::optional<std::string> text() override {
      ++d_.field->textReads;
      if (identity_ != "field") return std::nullopt;  // the window's other field, unread here
      if (d_.field->silentTextReads > 0 && d_.field->silentTextReads--) return std::nullopt;
      return d_.field->text;
    }
    bool acceptsInput() override {
      if (d_.field->inputReadsBeforeSilence > 0 && d_.field->inputReadsBeforeSilence--)
        return d_.field->takesInput;
      if (d_.field->silentInputReads > 0 && d_.field->silentInputReads--) return false;
      return d_.field->takesInput;
    }
    bool canSetSelectedText() override { return d_.field->settable; }
    bool setSelectedText(const std::string& t) override {
      if (d_.field->selectAtWrite) d_.field->selected = *std::exchange(d_.field->selectAtWrite, {});
      if (!d_.field->directWorks) return false;
      if (d_.field->directApplies) d_.type(t, true);
      return d_.field->directAnswers;
    }
    std::optional<FieldCaret> caret() override {
      if (!d_.field->caretAnswers) return std::nullopt;
      const std::size_t at =
          d_.field->caret.value_or(d_.field->text ? scalars(*d_.field->text) : 0);
      if (const auto& s = d_.field->selected) return FieldCaret{s->second, s->first, s->second};
      return FieldCaret{at, at, at};
    }
    bool placeCaret(std::size_t at) override {
      if (!d_.field->selectable) return false;
      d_.field->selected.reset();
      d_.field->caret = at;
      return true;
    }
    bool selectRange(std::size_t from, std::size_t to) override {
      if (d_.field->selectable) d_.field->selected = {from, to};
      return d_.field->selectable;
    }
    bool deleteRange(std::size_t from, std::size_t to) override {
      if (!d_.field->directWorks) return false;
      if (d_.field->directApplies) d_.erase(from, to);
      d_.field->silentTextReads = d_.field->silentReadsAfterDelete;
      if (d_.field->afterDelete) d_.field->afterDelete();
      return d_.field->directAnswers && d_.field->deleteAnswers;
    }

   private:
    ScriptedDesktop& d_;
    std::string identity_;
  };

  static std::size_t scalars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }
  // Byte offset of scalar `n` of `s` (its size when it has fewer).
  static std::size_t byteOf(const std::string& s, std::size_t n) {
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n-- == 0) break;
    }
    return i;
  }
  // Byte offset of scalar `n` of the field.
  std::size_t byteAt(std::size_t n) const {
    std::size_t i = 0;
    for (; i < field->text->size(); ++i) {
      if ((static_cast<unsigned char>((*field->text)[i]) & 0xC0) != 0x80 && n-- == 0) break;
    }
    return i;
  }
  void erase(std::size_t from, std::size_t to) {
    if (!field->text) return;
    const std::size_t a = byteAt(from), b = byteAt(to);
    field->text->erase(a, b - a);
  }
  void type(std::string t, bool write = false) {
    if (!field->text) return;
    if (!field->selected && field->caret) {
      const std::size_t held = scalars(*field->text);
      const std::size_t at = byteAt(std::min(*field->caret, held));
      const bool whole = write && field->writeSetsWholeText;
      if (field->limit && !whole)
        t.resize(byteOf(t, *field->limit - std::min(*field->limit, held)));
      field->text->insert(at, t);
      if (field->limit && whole) field->text->resize(byteOf(*field->text, *field->limit));
      return;
    }
    if (field->limit) {
      std::size_t held = scalars(*field->text);
      if (field->selected) held -= field->selected->second - field->selected->first;
      const std::size_t room = *field->limit - std::min(*field->limit, held);
      t.resize(byteOf(t, room));
    }
    if (field->selected) {
      const std::size_t at = byteAt(field->selected->first);
      erase(field->selected->first, field->selected->second);
      field->text->insert(at, t);
      field->selected.reset();
    } else {
      *field->text += t;
    }
  }
  std::optional<InsertTarget> frontApp() override { return front; }
  std::unique_ptr<FocusedElement> focusedElement() override {
    if (!field || focusedObject.empty()) return nullptr;
    return std::make_unique<Element>(*this);
  }
  std::unique_ptr<FocusedElement> focusedElementOf(const InsertTarget&) override {
    return focusedElement();
  }
  // Whether the next search for the focused element ends at a part of the window's tree that
  // did not answer in time (none: every search is answered).
  std::function<bool()> searchUnanswered;
  FocusedLookup lookUpFocused() override {
    if (searchUnanswered && searchUnanswered()) return {nullptr, true};
    return {focusedElement(), false};
  }
  FocusedLookup lookUpFocusedOf(const InsertTarget&) override { return lookUpFocused(); }
  // A key reaches the field only while it holds the focus.
  bool keyReaches(const KeyGuard& stillTarget) {
    if (hopAtKey) focusedObject = hopTo;
    if (selectAtKey) field->selected = *std::exchange(selectAtKey, std::nullopt);
    return !keysElsewhere && stillTarget() && focusedObject == "field";
  }
  KeyPost readyKeys(const InsertTarget&) override {
    if (!eventSource) return KeyPost::noEventSource;
    return asking ? KeyPost::pending : KeyPost::sent;
  }
  KeyPost postPaste(const InsertTarget&, const KeyGuard& stillTarget) override {
    if (!eventSource) return KeyPost::noEventSource;
    if (asking) return KeyPost::pending;
    if (!keyReaches(stillTarget)) return KeyPost::focusElsewhere;
    ++pastes;
    if (afterGuard) afterGuard();
    if (focusedObject != "field") {  // into the window's other field
      refused = refusesMovedPaste;
      return KeyPost::sent;
    }
    seenByPaste = board;
    served = tellsServed;
    for (const auto& f : board) {
      if (f.mimeType.starts_with("text/plain")) pendingText = f.data;
    }
    pending = pasteDelay;
    if (pending == 0) deliver();
    return KeyPost::sent;
  }
  KeyPost postDelete(const InsertTarget&, const KeyGuard& stillTarget) override {
    if (!eventSource) return KeyPost::noEventSource;
    if (asking) return KeyPost::pending;
    if (!keyReaches(stillTarget)) return KeyPost::focusElsewhere;
    ++deletes;
    if (field->selected && pasteDelay >= 0) {
      erase(field->selected->first, field->selected->second);
      field->selected.reset();
    }
    return KeyPost::sent;
  }
  void deliver() {
    type(pendingText);
    pending = -1;
  }
  std::optional<ClipboardContents> clipboard() override {
    if (unreadable) return std::nullopt;
    return board;
  }
  void setConcealedClipboard(const std::string& text) override {
    board = {{"text/plain;charset=utf-8", text}, {"org.nspasteboard.ConcealedType", ""}};
    concealed = true;
    ++concealedWrites;
  }
  void setClipboard(const ClipboardContents& contents) override {
    board = contents;
    concealed = false;
    if (showsAtPutBack && pending > 0) deliver();
  }
  void settle() override {
    ++settles;
    if (pending > 0 && --pending == 0) deliver();
    if (onSettle) onSettle();
  }
  void whenKeysAnswered(std::function<void()> then) override {
    keyWaiters.push_back(std::move(then));
  }
  bool pasteRefused() override { return refused; }
  bool pasteServed() override { return served; }
  UndoElsewhere lastUndoElsewhere() override { return undoElsewhere; }
};

struct Fixture {
  std::shared_ptr<ScriptedDesktop> desktop = std::make_shared<ScriptedDesktop>();
  AccessibilityInserter inserter{desktop};
  // Captured as at the operator's click: the window and its focused field.
  InsertTarget target = *inserter.currentTarget();
};

TEST(AccessibilityInserterInsert, GuardsTheTarget) {
  struct Case {
    std::string name;
    std::function<void(Fixture&)> setup;
    InsertOutcome expected;
  };
  const std::vector<Case> cases = {
      {"other window", [](Fixture& f) { f.desktop->front->windowTitle = "Inbox"; },
       InsertOutcome::noField("focus moved")},
      {"title now absent, and no window id to tell it by",
       [](Fixture& f) {
         f.desktop->front->windowTitle.reset();
         f.desktop->front->window.reset();
       },
       InsertOutcome::noField("focus moved")},
      // A title one read missed (XWayland's, late) in the window the click was in.
      {"title now absent in the same window",
       [](Fixture& f) { f.desktop->front->windowTitle.reset(); }, InsertOutcome::inserted(5)},
      {"new pid", [](Fixture& f) { f.desktop->front->pid = 43; },
       InsertOutcome::noField("focus moved")},
      {"other app", [](Fixture& f) { f.desktop->front->appBundleID = "firefox"; },
       InsertOutcome::noField("focus moved")},
      {"no front window", [](Fixture& f) { f.desktop->front.reset(); },
       InsertOutcome::noField("focus moved")},
      {"password", [](Fixture& f) { f.desktop->field->subrole = "AXSecureTextField"; },
       InsertOutcome::blocked("secure field")},
      {"button", [](Fixture& f) { f.desktop->field->role = "push button"; },
       InsertOutcome::noField("focused element is push button, not a text field")},
      {"role-less", [](Fixture& f) { f.desktop->field->role.reset(); },
       InsertOutcome::noField("focused element is unknown, not a text field")},
      {"other window id", [](Fixture& f) { f.desktop->front->window = "8"; },
       InsertOutcome::noField("focus moved")},
      {"element of another process", [](Fixture& f) { f.desktop->field->pid = 43; },
       InsertOutcome::blocked("the window changed")},
      {"keys elsewhere on the paste",
       [](Fixture& f) {
         f.desktop->field->settable = false;
         f.desktop->keysElsewhere = true;
       },
       InsertOutcome::blocked("the window changed")},
      {"focus moved to another field during the waits",
       [](Fixture& f) {
         f.desktop->field->directApplies = false;
         f.desktop->onSettle = [&f] { f.desktop->focusedObject = "other"; };
       },
       InsertOutcome::blocked(AccessibilityInserter::focusLeftField)},
      {"focus moved to another field as Control went down",
       [](Fixture& f) {
         f.desktop->field->settable = false;
         f.desktop->hopAtKey = true;
       },
       InsertOutcome::blocked(AccessibilityInserter::focusLeftField)},
      {"focus moved as Control went down, the field it went to named a moment later",
       [](Fixture& f) {
         f.desktop->field->settable = false;
         f.desktop->hopAtKey = true;
         f.desktop->hopTo = "";
         f.desktop->onSettle = [&f] {
           if (f.desktop->focusedObject.empty()) f.desktop->focusedObject = "other";
         };
       },
       InsertOutcome::blocked(AccessibilityInserter::focusLeftField)},
      {"focus moved as Control went down, to no element the window names",
       [](Fixture& f) {
         f.desktop->field->settable = false;
         f.desktop->hopAtKey = true;
         f.desktop->hopTo = "";
       },
       InsertOutcome::blocked(AccessibilityInserter::focusLeftField)},
      {"keys elsewhere and the window gone as the refusal is worded",
       [](Fixture& f) {
         f.desktop->field->settable = false;
         f.desktop->hopAtKey = true;
         f.desktop->hopTo = "";
         f.desktop->onSettle = [&f] { f.desktop->front->windowTitle = "Inbox"; };
       },
       InsertOutcome::blocked("the window changed")},
      {"focus on another field since the click",
       [](Fixture& f) { f.desktop->focusedObject = "other"; },
       InsertOutcome::blocked(AccessibilityInserter::focusLeftField)},
      {"no field focused at the click", [](Fixture& f) { f.target.element.reset(); },
       InsertOutcome::noField(AccessibilityInserter::noPointedField)},
      {"read-only or disabled field", [](Fixture& f) { f.desktop->field->takesInput = false; },
       InsertOutcome::noField(AccessibilityInserter::readOnlyField)},
      {"read-only paste-only field",
       [](Fixture& f) {
         f.desktop->field->takesInput = false;
         f.desktop->field->settable = false;
       },
       InsertOutcome::noField(AccessibilityInserter::readOnlyField)},
      {"combo box", [](Fixture& f) { f.desktop->field->role = "AXComboBox"; },
       InsertOutcome::inserted(5)},
      {"pid unknown now", [](Fixture& f) { f.desktop->front->pid.reset(); },
       InsertOutcome::inserted(5)},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.setup(f);
    const auto board = f.desktop->board;
    EXPECT_EQ(f.inserter.insert("Hello", f.target), c.expected) << c.name;
    EXPECT_EQ(f.desktop->board, board) << c.name;
    if (!c.expected.as<InsertOutcome::Inserted>()) {
      EXPECT_EQ(f.desktop->field->text, "") << c.name;
    }
    if (f.desktop->field->subrole) {
      EXPECT_EQ(f.desktop->field->textReads, 0) << c.name;
    }
    // No prompt was shown: a wrong front is declined at once, with no wait for it.
    if (const auto* noField = c.expected.as<InsertOutcome::NoField>();
        noField && noField->reason == "focus moved") {
      EXPECT_EQ(f.desktop->settles, 0) << c.name;
    }
  }
  Fixture f;
  f.desktop->field.reset();
  EXPECT_THROW(f.inserter.insert("Hello", f.target), InsertError);
}

// A field whose window did not say in time which element had the focus (a loaded machine, a
// program still building its tree) is unknown, not absent: each refusal says which, at the
// click, before the write, before the key and at the undo, and nothing is typed or pasted.
TEST(AccessibilityInserterInsert, TellsAFieldThatDidNotAnswerFromNoField) {
  using Refusal = std::variant<InsertOutcome, Restore, std::string>;  // the error's text
  struct Case {
    std::string name;
    std::function<void(Fixture&)> setup;
    bool undo;
    Refusal expected;
  };
  // The first `n` searches are answered, every later one is not.
  const auto answeredFirst = [](int n) { return [n, seen = 0]() mutable { return ++seen > n; }; };
  const auto capturedUnanswered = [](Fixture& f) {
    f.desktop->searchUnanswered = [once = true]() mutable { return std::exchange(once, false); };
    f.target = *f.inserter.currentTarget();
  };
  const std::vector<Case> cases = {
      {"nothing focused at the click",
       [](Fixture& f) {
         auto field = std::exchange(f.desktop->field, std::nullopt);
         f.target = *f.inserter.currentTarget();
         f.desktop->field = field;
       },
       false, InsertOutcome::noField(AccessibilityInserter::noPointedField)},
      {"the click's search not answered", capturedUnanswered, false,
       InsertOutcome::noField(AccessibilityInserter::pointedFieldUnanswered)},
      {"nothing focused at the write", [](Fixture& f) { f.desktop->field.reset(); }, false,
       std::string("noFocusedElement")},
      {"the write's searches not answered",
       [answeredFirst](Fixture& f) { f.desktop->searchUnanswered = answeredFirst(0); }, false,
       InsertOutcome::noField(AccessibilityInserter::fieldUnanswered)},
      {"the key's searches not answered",
       [answeredFirst](Fixture& f) {
         f.desktop->field->settable = false;
         f.desktop->searchUnanswered = answeredFirst(1);
       },
       false, InsertOutcome::blocked(AccessibilityInserter::fieldUnanswered)},
      {"nothing focused at the undo", [](Fixture& f) { f.desktop->field.reset(); }, true,
       Restore::refused("no focused field")},
      {"the undo's search not answered",
       [answeredFirst](Fixture& f) { f.desktop->searchUnanswered = answeredFirst(0); }, true,
       Restore::refused(AccessibilityInserter::fieldUnanswered)},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop->field->text = c.undo ? "Hi, thanks" : "Hi,";
    const auto board = f.desktop->board;
    c.setup(f);
    Refusal got = std::string("no answer");
    if (c.undo) {
      got = f.inserter.restoreField("Hi,", "Hi, thanks", f.target);
    } else {
      try {
        got = f.inserter.insert(" thanks", f.target);
      } catch (const InsertError& e) {
        got = std::string(e.what());
      }
    }
    EXPECT_EQ(got, c.expected) << c.name;
    if (f.desktop->field) {
      EXPECT_EQ(f.desktop->field->text, c.undo ? "Hi, thanks" : "Hi,") << c.name;
    }
    EXPECT_EQ(f.desktop->pastes, 0) << c.name;
    EXPECT_EQ(f.desktop->concealedWrites, 0) << c.name;
    EXPECT_EQ(f.desktop->board, board) << c.name;
  }
  // Only a search that found nothing for want of an answer marks the capture.
  Fixture answered;
  EXPECT_FALSE(answered.target.elementUnanswered);
  Fixture unanswered;
  capturedUnanswered(unanswered);
  EXPECT_TRUE(unanswered.target.elementUnanswered);
  EXPECT_FALSE(unanswered.target.element);
}

TEST(AccessibilityInserterInsert, WritesDirectlyThenPastesOnlyIntoAnUnchangedField) {
  Fixture direct;
  direct.desktop->field->text = "Hi,\n";
  EXPECT_EQ(direct.inserter.insert("Thanks 👋🏽", direct.target), InsertOutcome::inserted(8));
  EXPECT_EQ(direct.desktop->field->text, "Hi,\nThanks 👋🏽");
  EXPECT_EQ(direct.desktop->pastes, 0);

  Fixture refused;  // the write is refused: paste, and the operator's clipboard comes back
  refused.desktop->field->directWorks = false;
  refused.desktop->pasteDelay = 3;
  const auto before = refused.desktop->board;
  EXPECT_EQ(refused.inserter.insert("Thanks", refused.target), InsertOutcome::inserted(6));
  EXPECT_EQ(refused.desktop->field->text, "Thanks");
  EXPECT_EQ(refused.desktop->seenByPaste[1].mimeType, "org.nspasteboard.ConcealedType");
  EXPECT_EQ(refused.desktop->board, before);
  EXPECT_EQ(refused.desktop->settles, 3);

  Fixture ignored;  // the write "succeeds" but changes nothing: paste once
  ignored.desktop->field->directApplies = false;
  EXPECT_EQ(ignored.inserter.insert("Thanks", ignored.target), InsertOutcome::inserted(6));
  EXPECT_EQ(ignored.desktop->field->text, "Thanks");
  EXPECT_EQ(ignored.desktop->pastes, 1);

  Fixture unanswered;  // the write lands but its answer comes past the call's bound
  unanswered.desktop->field->text = "Hi,\n";
  unanswered.desktop->field->directAnswers = false;
  EXPECT_EQ(unanswered.inserter.insert("Thanks", unanswered.target), InsertOutcome::inserted(6));
  EXPECT_EQ(unanswered.desktop->field->text, "Hi,\nThanks") << "typed twice";
  EXPECT_EQ(unanswered.desktop->pastes, 0);

  Fixture unreadable;  // never typed twice into a field we cannot read
  unreadable.desktop->field->text.reset();
  EXPECT_THROW(unreadable.inserter.insert("Thanks", unreadable.target), InsertError);
  EXPECT_EQ(unreadable.desktop->pastes, 0);

  Fixture late;  // the field shows the text on the fourth check
  late.desktop->field->directApplies = false;
  int settles = 0;
  late.desktop->onSettle = [&] {
    if (++settles == 3) late.desktop->field->text = "Thanks";
  };
  EXPECT_EQ(late.inserter.insert("Thanks", late.target), InsertOutcome::inserted(6));
  EXPECT_EQ(late.desktop->pastes, 0);

  Fixture changed;  // something else changed the field: don't paste on top
  changed.desktop->field->directApplies = false;
  changed.desktop->onSettle = [&] { changed.desktop->field->text = "other"; };
  try {
    changed.inserter.insert("Thanks", changed.target);
    ADD_FAILURE() << "no error";
  } catch (const InsertError& e) {
    EXPECT_EQ(e, InsertError::fallbackFailed("couldn't confirm the insert"));
  }
  EXPECT_EQ(changed.desktop->pastes, 0);
}

TEST(AccessibilityInserterInsert, PasteFailures) {
  Fixture never;
  never.desktop->field->settable = false;
  never.desktop->pasteDelay = 20;  // later than the checks wait
  const auto before = never.desktop->board;
  EXPECT_EQ(never.inserter.insert("Thanks", never.target),
            InsertOutcome::noField("paste didn't land"));
  EXPECT_EQ(never.desktop->settles, AccessibilityInserter::settleChecks);
  EXPECT_EQ(never.desktop->board, before);

  Fixture already;  // a field that held the body and stays unchanged did not take the paste
  already.desktop->field->settable = false;
  already.desktop->field->text = "Thanks";
  already.desktop->pasteDelay = -1;
  EXPECT_EQ(already.inserter.insert("Thanks", already.target),
            InsertOutcome::noField("paste didn't land"));

  // No key path: the reply waits on the clipboard, concealed, instead of the old copy.
  Fixture noKeys;
  noKeys.desktop->field->settable = false;
  noKeys.desktop->eventSource = false;
  try {
    noKeys.inserter.insert("Thanks", noKeys.target);
    ADD_FAILURE() << "no key path did not throw";
  } catch (const InsertError& e) {
    EXPECT_EQ(e, InsertError::fallbackFailed(AccessibilityInserter::noKeyPath));
  }
  EXPECT_EQ(noKeys.desktop->board, (ClipboardContents{{"text/plain;charset=utf-8", "Thanks"},
                                                      {"org.nspasteboard.ConcealedType", ""}}));
  EXPECT_EQ(noKeys.desktop->field->text, "");

  // A large copy comes back whole, every format byte for byte, an image-only one too.
  for (const ClipboardContents& copy :
       {ClipboardContents{{"text/plain", "copy"}, {"image/png", std::string(10u << 20, 'x')}},
        ClipboardContents{{"image/png", std::string(9u << 20, '\x89')}}}) {
    Fixture huge;
    huge.desktop->field->settable = false;
    huge.desktop->board = copy;
    EXPECT_EQ(huge.inserter.insert("Thanks", huge.target), InsertOutcome::inserted(6));
    EXPECT_EQ(huge.desktop->board, copy);
  }
  // A clipboard that cannot be read whole is not borrowed: no paste, the copy untouched.
  Fixture unread;
  unread.desktop->field->settable = false;
  unread.desktop->unreadable = true;
  EXPECT_EQ(unread.inserter.insert("Thanks", unread.target),
            InsertOutcome::noField(AccessibilityInserter::clipboardUnread));
  EXPECT_EQ(unread.desktop->pastes, 0);
  EXPECT_EQ(unread.desktop->concealedWrites, 0);

  Fixture empty;
  empty.desktop->field->settable = false;
  empty.desktop->board.clear();
  empty.inserter.insert("Thanks", empty.target);
  EXPECT_TRUE(empty.desktop->board.empty());
}

// Keys or a write went out and the field does not show the reply: the typist says what the
// field the operator pointed at holds and where the focus went, so no notice calls a field
// Lumo changed "not placed"; a cut reply is taken back like a whole one.
TEST(AccessibilityInserterInsert, SaysWhereAReplyThatDidNotShowWent) {
  using Landing = AccessibilityInserter::Landing;
  using Kind = Landing::Kind;
  const std::string reply = " thanks, Friday works.";
  const auto pasteOnly = [](Fixture& f) { f.desktop->field->settable = false; };
  struct Case {
    std::string name;
    std::function<void(Fixture&)> setup;
    InsertOutcome expected;
    std::optional<Landing> landing;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"typed", [](Fixture&) {}, InsertOutcome::inserted(22), Landing{Kind::exact, "Hi,", reply},
       "Hi," + reply},
      {"cut at its limit by the write", [](Fixture& f) { f.desktop->field->limit = 10; },
       InsertOutcome::noField(AccessibilityInserter::cutAtLimit),
       Landing{Kind::cut, "Hi,", " thanks"}, "Hi, thanks"},
      {"cut at its limit by the paste",
       [&](Fixture& f) {
         pasteOnly(f);
         f.desktop->field->limit = 10;
       },
       InsertOutcome::noField(AccessibilityInserter::cutAtLimit),
       Landing{Kind::cut, "Hi,", " thanks"}, "Hi, thanks"},
      {"the focus moved after the last check, before the key acted",
       [&](Fixture& f) {
         pasteOnly(f);
         f.desktop->afterGuard = [&f] { f.desktop->focusedObject = "other"; };
       },
       InsertOutcome::noField(AccessibilityInserter::mayBeElsewhere),
       Landing{Kind::elsewhere, "Hi,", ""}, "Hi,"},
      // The desktop's take-back of the stray paste went into a third field as the focus
      // moved again: that is what the notice tells, whether it was put back there or not.
      {"the paste went elsewhere and its take-back reached a third field, put back",
       [&](Fixture& f) {
         pasteOnly(f);
         f.desktop->afterGuard = [&f] { f.desktop->focusedObject = "other"; };
         f.desktop->undoElsewhere = DesktopAccess::UndoElsewhere::redone;
       },
       InsertOutcome::noField(AccessibilityInserter::undoRedoneElsewhere),
       Landing{Kind::elsewhere, "Hi,", ""}, "Hi,"},
      {"the paste went elsewhere and its take-back changed a third field, left",
       [&](Fixture& f) {
         pasteOnly(f);
         f.desktop->afterGuard = [&f] { f.desktop->focusedObject = "other"; };
         f.desktop->undoElsewhere = DesktopAccess::UndoElsewhere::left;
       },
       InsertOutcome::noField(AccessibilityInserter::undoWentElsewhere),
       Landing{Kind::elsewhere, "Hi,", ""}, "Hi,"},
      {"the focus moved after the last check, and the paste got nothing",
       [&](Fixture& f) {
         pasteOnly(f);
         f.desktop->refusesMovedPaste = true;
         f.desktop->afterGuard = [&f] { f.desktop->focusedObject = "other"; };
       },
       InsertOutcome::noField(AccessibilityInserter::pasteRefused), std::nullopt, "Hi,"},
      {"the field turned secure as the key acted",
       [&](Fixture& f) {
         pasteOnly(f);
         f.desktop->afterGuard = [&f] { f.desktop->field->subrole = InsertPolicy::secureSubrole; };
       },
       InsertOutcome::blocked(AccessibilityInserter::turnedSecure),
       Landing{Kind::turnedSecure, "Hi,", ""}, "Hi," + reply},
      {"the paste went nowhere",
       [&](Fixture& f) {
         pasteOnly(f);
         f.desktop->pasteDelay = -1;
       },
       InsertOutcome::noField("paste didn't land"), std::nullopt, "Hi,"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop->field->text = "Hi,";
    c.setup(f);
    EXPECT_EQ(f.inserter.insert(reply, f.target), c.expected) << c.name;
    EXPECT_EQ(f.inserter.takeLanding(f.target), c.landing) << c.name;
    EXPECT_EQ(f.desktop->field->text, c.field) << c.name;
    if (c.landing && c.landing->kind == Kind::cut) {
      EXPECT_EQ(f.inserter.restoreField("Hi,", c.field, f.target), Restore::restored()) << c.name;
      EXPECT_EQ(f.desktop->field->text, "Hi,") << c.name;
    }
  }
}

// A read-only or disabled element is no field: nothing is typed, pasted or taken out of it,
// and the click does not capture it as one.
// A loaded machine: the application answers late, and shows a paste late. An answer that
// did not come is asked again, and a paste handed to the field's application is waited for
// longer; what shows is told typed, what never shows is not.
TEST(AccessibilityInserterInsert, ALateAnswerOrALatePasteStillCounts) {
  using Told = std::variant<InsertOutcome, Restore, std::string>;  // the error's text
  const int checks = AccessibilityInserter::settleChecks;
  const int served = AccessibilityInserter::servedChecks;
  struct Case {
    std::string name;
    std::function<void(ScriptedDesktop&)> setup;
    bool undo;
    Told expected;
    std::string field;
  };
  const auto paste = [](int delay, bool tellsServed) {
    return [delay, tellsServed](ScriptedDesktop& d) {
      d.field->settable = false;
      d.pasteDelay = delay;
      d.tellsServed = tellsServed;
    };
  };
  const std::vector<Case> cases = {
      {"the role unanswered a few times",
       [checks](ScriptedDesktop& d) { d.field->silentRoleReads = checks / 2; }, false,
       InsertOutcome::inserted(7), "Hi, thanks"},
      {"the input state unanswered a few times",
       [checks](ScriptedDesktop& d) { d.field->silentInputReads = checks / 2; }, false,
       InsertOutcome::inserted(7), "Hi, thanks"},
      {"the role never answered", [](ScriptedDesktop& d) { d.field->silentRoleReads = 1000; },
       false, InsertOutcome::noField("focused element is unknown, not a text field"), "Hi,"},
      {"the undo's role unanswered a few times",
       [checks](ScriptedDesktop& d) { d.field->silentRoleReads = checks / 2; }, true,
       Restore::restored(), "Hi,"},
      {"the undo's input state unanswered a few times",
       [checks](ScriptedDesktop& d) { d.field->silentInputReads = checks / 2; }, true,
       Restore::restored(), "Hi,"},
      // The last check before the write or the undo's delete asks again too.
      {"the input state at the last check unanswered a few times",
       [checks](ScriptedDesktop& d) {
         d.field->inputReadsBeforeSilence = 1;
         d.field->silentInputReads = checks / 2;
       },
       false, InsertOutcome::inserted(7), "Hi, thanks"},
      {"the undo's input state at the last check unanswered a few times",
       [checks](ScriptedDesktop& d) {
         d.field->inputReadsBeforeSilence = 1;
         d.field->silentInputReads = checks / 2;
       },
       true, Restore::restored(), "Hi,"},
      {"the undo's first read unanswered a few times",
       [checks](ScriptedDesktop& d) { d.field->silentTextReads = checks / 2; }, true,
       Restore::restored(), "Hi,"},
      {"the undo's first read never answered",
       [](ScriptedDesktop& d) { d.field->silentTextReads = 1000; }, true,
       Restore::refused(AccessibilityInserter::textUnanswered), "Hi, thanks"},
      // The application answers the read after the delete it was still making.
      {"the undo's delete made after its call's bound",
       [checks](ScriptedDesktop& d) {
         d.field->deleteAnswers = false;
         d.field->silentReadsAfterDelete = checks / 2;
       },
       true, Restore::restored(), "Hi,"},
      {"the undo's delete made, its field read late",
       [checks](ScriptedDesktop& d) { d.field->silentReadsAfterDelete = checks + 5; }, true,
       Restore::restored(), "Hi,"},
      {"the undo's delete made, its field never read again",
       [](ScriptedDesktop& d) { d.field->silentReadsAfterDelete = 1000; }, true,
       Restore::failed(AccessibilityInserter::undoUnconfirmed), "Hi,"},
      {"the undo's paste handed out shows after the usual checks",
       [paste, checks](ScriptedDesktop& d) {
         paste(checks + 5, true)(d);
         d.field->directApplies = false;
       },
       true, Restore::restored(), "Hi,"},
      {"the undo's paste handed out shows at the served checks' end",
       [paste, served](ScriptedDesktop& d) {
         paste(served, true)(d);
         d.field->directApplies = false;
       },
       true, Restore::restored(), "Hi,"},
      {"the undo's paste handed out never shows",
       [paste](ScriptedDesktop& d) {
         paste(-1, true)(d);
         d.field->directApplies = false;
       },
       true, Restore::failed("the undo didn't land"), "Hi, thanks"},
      {"a paste handed out shows after the usual checks", paste(checks + 5, true), false,
       InsertOutcome::inserted(7), "Hi, thanks"},
      {"a paste handed out shows at the served checks' end", paste(served, true), false,
       InsertOutcome::inserted(7), "Hi, thanks"},
      {"a paste handed out never shows", paste(-1, true), false,
       InsertOutcome::noField("paste didn't land"), "Hi,"},
      {"a paste shows as the clipboard is put back",
       [paste, checks](ScriptedDesktop& d) {
         paste(checks + 5, false)(d);
         d.showsAtPutBack = true;
       },
       false, InsertOutcome::inserted(7), "Hi, thanks"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop->field->text = c.undo ? "Hi, thanks" : "Hi,";
    const auto board = f.desktop->board;
    c.setup(*f.desktop);
    Told got = std::string("no answer");
    if (c.undo) {
      got = f.inserter.restoreField("Hi,", "Hi, thanks", f.target);
    } else {
      try {
        got = f.inserter.insert(" thanks", f.target);
      } catch (const InsertError& e) {
        got = std::string(e.what());
      }
    }
    EXPECT_EQ(got, c.expected) << c.name;
    // A paste that shows after Lumo gave up on it still goes in: the notice said so.
    for (int i = 0; i < served && f.desktop->pending > 0; ++i) f.desktop->settle();
    EXPECT_EQ(f.desktop->field->text, c.field) << c.name;
    EXPECT_EQ(f.desktop->board, board) << c.name;
  }
}

TEST(AccessibilityInserterInsert, AReadOnlyFieldIsNoField) {
  Fixture f;
  f.desktop->field->text = "Ref 1234";
  f.desktop->field->takesInput = false;
  EXPECT_FALSE(f.inserter.focusedFieldIsEditable());
  EXPECT_EQ(f.inserter.insert(" thanks", f.target),
            InsertOutcome::noField(AccessibilityInserter::readOnlyField));
  EXPECT_EQ(f.desktop->pastes, 0);
  EXPECT_EQ(f.desktop->concealedWrites, 0);
  // Typed while it took input, then made read-only: the undo leaves it alone.
  Fixture later;
  later.desktop->field->text = "Hi,";
  ASSERT_EQ(later.inserter.insert(" ok", later.target), InsertOutcome::inserted(3));
  later.desktop->field->takesInput = false;
  EXPECT_EQ(later.inserter.restoreField("Hi,", "Hi, ok", later.target),
            Restore::refused(AccessibilityInserter::readOnlyField));
  EXPECT_EQ(later.desktop->field->text, "Hi, ok");
}

// A field with a length limit, the caret at its start, middle or end: the person's own text
// is never pushed out. Where the toolkit sets the whole text on a write and cuts its end (Qt's
// line edit), a reply that would push some of it out is taken back at once and the field
// read back exactly as it was; where only the reply is cut (a paste, GTK), what fits goes in
// and is said, with its undo.
TEST(AccessibilityInserterInsert, NeverPushesThePersonsTextOutAtALimit) {
  using Landing = AccessibilityInserter::Landing;
  using Kind = Landing::Kind;
  const std::string prior = "Dear Ana,";
  const std::string longReply = "Thanks for the invoice, Friday works. ";  // 38
  const std::string fitsAlone = "Hello, see you at 9";                     // 19
  struct Case {
    std::string name;
    std::size_t caret;
    bool wholeText;  // the write sets the whole text (else: a paste-only field)
    std::string reply;
    InsertOutcome expected;
    std::optional<Landing> landing;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"start, whole-text write", 0, true, longReply,
       InsertOutcome::noField(AccessibilityInserter::doesNotFit), std::nullopt, prior},
      {"middle, whole-text write", 5, true, longReply,
       InsertOutcome::noField(AccessibilityInserter::doesNotFit), std::nullopt, prior},
      {"end, whole-text write", 9, true, longReply,
       InsertOutcome::noField(AccessibilityInserter::cutAtLimit),
       Landing{Kind::cut, prior, "Thanks for "}, prior + "Thanks for "},
      // The whole reply shows, but the field's own end went: not typed.
      {"start, the reply fits alone", 0, true, fitsAlone,
       InsertOutcome::noField(AccessibilityInserter::doesNotFit), std::nullopt, prior},
      {"start, paste", 0, false, longReply,
       InsertOutcome::noField(AccessibilityInserter::cutAtLimit),
       Landing{Kind::cut, prior, "Thanks for "}, "Thanks for " + prior},
      {"middle, paste", 5, false, longReply,
       InsertOutcome::noField(AccessibilityInserter::cutAtLimit),
       Landing{Kind::cut, prior, "Thanks for "}, "Dear Thanks for Ana,"},
      {"end, paste", 9, false, longReply, InsertOutcome::noField(AccessibilityInserter::cutAtLimit),
       Landing{Kind::cut, prior, "Thanks for "}, prior + "Thanks for "},
      {"middle, fits", 5, true, "my ", InsertOutcome::inserted(3),
       Landing{Kind::exact, prior, "my "}, "Dear my Ana,"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop->field->text = prior;
    f.desktop->field->limit = 20;
    f.desktop->field->caret = c.caret;
    f.desktop->field->writeSetsWholeText = c.wholeText;
    f.desktop->field->settable = c.wholeText;
    const auto board = f.desktop->board;
    EXPECT_EQ(f.inserter.insert(c.reply, f.target), c.expected) << c.name;
    EXPECT_EQ(f.inserter.takeLanding(f.target), c.landing) << c.name;
    EXPECT_EQ(f.desktop->field->text, c.field) << c.name;
    EXPECT_EQ(f.desktop->board, board) << c.name;
    if (c.landing) {
      EXPECT_EQ(f.inserter.restoreField(prior, c.field, f.target), Restore::restored()) << c.name;
      EXPECT_EQ(f.desktop->field->text, prior) << c.name;
    }
  }
  // A selection the person had at the click, which the reply replaces, is no text pushed out.
  Fixture selected;
  selected.desktop->field->text = prior;
  selected.desktop->field->selected = {5, 8};
  selected.target = *selected.inserter.currentTarget();
  EXPECT_EQ(selected.inserter.insert("Bruno", selected.target), InsertOutcome::inserted(5));
  EXPECT_EQ(selected.desktop->field->text, "Dear Bruno,");
}

// A field that selects its own text after the click (a GTK entry or a web input selecting all
// it holds as it takes the focus back): the selection goes before the write or the key, the
// caret back where the click found it, and the reply goes in beside the person's text.
// Where it cannot go, or the field no longer says where its caret is, nothing is typed and
// the clipboard is not borrowed. A selection the person had at the click is theirs: the reply
// replaces it, as before.
TEST(AccessibilityInserterInsert, NeverTypesOverASelectionTheFieldMadeByItself) {
  using Run = std::pair<std::size_t, std::size_t>;
  const std::string prior = "Dear Ana,";
  const std::string atEnd = prior + " ok";
  struct Case {
    std::string name;
    std::function<void(ScriptedDesktop::Field&)> atClick;  // the field as the click finds it
    std::function<void(ScriptedDesktop&)> after;           // what it does on its own since
    InsertOutcome expected;
    std::string field;
  };
  const auto none = [](ScriptedDesktop::Field&) {};
  const auto selects = [](Run run) {
    return [run](ScriptedDesktop& d) { d.field->selected = run; };
  };
  const auto inserted = InsertOutcome::inserted(3);
  const std::vector<Case> cases = {
      {"its start", none, selects({0, 4}), inserted, atEnd},
      {"its middle", none, selects({5, 8}), inserted, atEnd},
      {"its end", none, selects({8, 9}), inserted, atEnd},
      {"all of it", none, selects({0, 9}), inserted, atEnd},
      {"all of it, the caret mid-text at the click", [](auto& f) { f.caret = 4; }, selects({0, 9}),
       inserted, "Dear ok Ana,"},
      {"all of it as Control goes down", none,
       [](ScriptedDesktop& d) {
         d.selectAtKey = Run{0, 9};
       },
       inserted, atEnd},
      {"all of it, over the person's own selection",
       [](auto& f) {
         f.selected = Run{5, 8};
       },
       selects({0, 9}), inserted, "Dear  ok,"},
      {"the person's own selection, kept",
       [](auto& f) {
         f.selected = Run{5, 8};
       },
       [](ScriptedDesktop&) {}, inserted, "Dear  ok,"},
      {"a selection that cannot be cleared", none,
       [](ScriptedDesktop& d) {
         d.field->selected = Run{0, 9};
         d.field->selectable = false;
       },
       InsertOutcome::blocked(AccessibilityInserter::selectionNotCleared), prior},
      {"a caret the field no longer tells", none,
       [](ScriptedDesktop& d) { d.field->caretAnswers = false; },
       InsertOutcome::blocked(AccessibilityInserter::caretUnanswered), prior},
      {"text selected where the click read no caret", [](auto& f) { f.caretAnswers = false; },
       [](ScriptedDesktop& d) {
         d.field->caretAnswers = true;
         d.field->selected = Run{0, 9};
       },
       InsertOutcome::blocked(AccessibilityInserter::selectionUnknown), prior},
      {"nothing selected where no caret is ever told", [](auto& f) { f.caretAnswers = false; },
       [](ScriptedDesktop&) {}, inserted, atEnd},
  };
  for (const bool keysOnly : {false, true}) {
    for (const auto& c : cases) {
      const std::string name = c.name + (keysOnly ? " (keys only)" : " (write)");
      Fixture f;
      f.desktop->field->text = prior;
      f.desktop->field->settable = !keysOnly;
      c.atClick(*f.desktop->field);
      f.target = *f.inserter.currentTarget();
      c.after(*f.desktop);
      const auto board = f.desktop->board;
      EXPECT_EQ(f.inserter.insert(" ok", f.target), c.expected) << name;
      EXPECT_EQ(f.desktop->field->text, c.field) << name;
      EXPECT_EQ(f.desktop->board, board) << name;
      if (!c.expected.as<InsertOutcome::Inserted>()) {
        EXPECT_EQ(f.desktop->pastes, 0) << name;
        EXPECT_EQ(f.desktop->concealedWrites, 0) << name;
      }
    }
  }
  // Selected as the write arrives, after every check: the field is put back, read back, and
  // the notice says so.
  Fixture f;
  f.desktop->field->text = prior;
  f.target = *f.inserter.currentTarget();
  f.desktop->field->selectAtWrite = Run{0, 9};
  EXPECT_EQ(f.inserter.insert(" ok", f.target),
            InsertOutcome::noField(AccessibilityInserter::typedOverSelection));
  EXPECT_EQ(f.desktop->field->text, prior);
  EXPECT_FALSE(f.inserter.takeLanding(f.target));
}

// Issue 89, left: a keys-only field that selects all its text between the key's last check
// and the key (no check can come later) takes the paste over it; the field cannot be written
// back through accessibility, and the notice says only that the insert is unconfirmed.
TEST(AccessibilityInserterInsert, AKeysOnlyFieldSelectingAfterTheLastCheckIsOnlyUnconfirmed) {
  Fixture f;
  f.desktop->field->text = "Dear Ana,";
  f.desktop->field->settable = false;
  f.target = *f.inserter.currentTarget();
  f.desktop->afterGuard = [&f] { f.desktop->field->selected = {0, 9}; };
  try {
    f.inserter.insert(" ok", f.target);
    ADD_FAILURE() << "typed over the selection and said nothing";
  } catch (const InsertError& e) {
    EXPECT_EQ(e.kind(), InsertError::Kind::fallbackFailed) << e.what();
  }
  EXPECT_EQ(f.desktop->field->text, " ok");
}

// A NUL or a broken UTF-8 sequence never reaches the bus: nothing is asked of the
// desktop, the field and the clipboard stay as they were.
TEST(AccessibilityInserterInsert, RefusesAReplyTheBusCannotCarry) {
  for (const std::string reply :
       {std::string("Hi\0there", 8), std::string("caf\xC3"), std::string("\xFF\xFE ok"),
        std::string("\xED\xA0\x80 surrogate"), std::string("over\xC0\xAF long")}) {
    Fixture f;
    f.desktop->field->text = "Hi,";
    f.desktop->field->settable = false;
    const auto board = f.desktop->board;
    EXPECT_EQ(f.inserter.insert(reply, f.target),
              InsertOutcome::blocked(AccessibilityInserter::untypable));
    EXPECT_EQ(f.desktop->field->textReads, 0);
    EXPECT_EQ(f.desktop->field->text, "Hi,");
    EXPECT_EQ(f.desktop->board, board);
    EXPECT_EQ(f.desktop->pastes, 0);
  }
}

TEST(AccessibilityInserterInsert, RefusesASecondRequestDuringAWait) {
  Fixture f;
  f.desktop->field->settable = false;
  f.desktop->pasteDelay = 2;
  std::optional<InsertOutcome> nested;
  std::optional<Restore> nestedUndo;
  f.desktop->onSettle = [&] {
    if (!nested) nested = f.inserter.insert("again", f.target);
    if (!nestedUndo) nestedUndo = f.inserter.restoreField("", "x", f.target);
  };
  EXPECT_EQ(f.inserter.insert("Thanks", f.target), InsertOutcome::inserted(6));
  EXPECT_EQ(nested, InsertOutcome::blocked("another insert is running"));
  EXPECT_EQ(nestedUndo, Restore::refused("another insert is running"));
  EXPECT_EQ(f.desktop->field->text, "Thanks");
}

// While the desktop asks the operator for keys nothing is typed and the operator's own copy
// stays on the clipboard (the prompt may stay up for minutes), and the insert asked again
// after the answer types only into the field that waited, as it was then.
TEST(AccessibilityInserterInsert, AKeyWaitingOnThePromptTypesNothingAndLeavesTheClipboard) {
  struct Case {
    std::string name;
    std::function<void(ScriptedDesktop&)> meanwhile;  // what happens while the prompt is up
    std::optional<InsertOutcome> after;               // none: typed
    std::string field;
  };
  const std::string reply = " caf\u00e9 at 9?";
  const std::vector<Case> cases = {
      {"allowed", [](ScriptedDesktop&) {}, std::nullopt, "Hi," + reply},
      {"another field of the window focused", [](ScriptedDesktop& d) { d.focusedObject = "other"; },
       InsertOutcome::noField("focus moved during the keys prompt"), "Hi,"},
      {"the field edited", [](ScriptedDesktop& d) { d.field->text = "Hi, and"; },
       InsertOutcome::blocked("the field changed during the keys prompt"), "Hi, and"},
      {"another window in front", [](ScriptedDesktop& d) { d.front->window = "8"; },
       InsertOutcome::noField("focus moved"), "Hi,"},
      // As the prompt closes the desktop hands the keyboard back a moment later: the
      // prompt's window, then the field's window with its own field not yet focused.
      {"the keyboard handed back a moment after the answer",
       [](ScriptedDesktop& d) {
         d.front->window = "8";
         d.focusedObject = "other";
         d.onSettle = [&d, settles = 0]() mutable {
           if (++settles == 3) d.front->window = "7";
           if (settles == 6) d.focusedObject = "field";
         };
       },
       std::nullopt, "Hi," + reply},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop->field->settable = false;
    f.desktop->field->text = "Hi,";
    f.desktop->asking = true;
    const auto board = f.desktop->board;
    const auto outcome = f.inserter.insert(reply, f.target);
    EXPECT_EQ(outcome, InsertOutcome::blocked(AccessibilityInserter::keysPending)) << c.name;
    EXPECT_TRUE(AccessibilityInserter::waitingForKeys(outcome)) << c.name;
    EXPECT_EQ(f.desktop->board, board) << c.name;
    EXPECT_FALSE(f.desktop->concealed) << c.name;
    // Not even for a moment: a desktop that bridges the clipboard may be fetching it as it
    // is taken back, and its clipboard keeper may keep the reply.
    EXPECT_EQ(f.desktop->concealedWrites, 0) << c.name;
    EXPECT_EQ(f.desktop->field->text, "Hi,") << c.name;
    EXPECT_EQ(f.desktop->pastes, 0) << c.name;
    // The flow waits for the answer through the inserter.
    bool heard = false;
    f.inserter.whenKeysAnswered([&] { heard = true; });
    ASSERT_EQ(f.desktop->keyWaiters.size(), 1u) << c.name;
    f.desktop->asking = false;
    c.meanwhile(*f.desktop);
    f.desktop->keyWaiters.front()();
    EXPECT_TRUE(heard) << c.name;
    EXPECT_EQ(f.inserter.insert(reply, f.target),
              c.after.value_or(
                  InsertOutcome::inserted(static_cast<std::int64_t>(text::characterCount(reply)))))
        << c.name;
    EXPECT_EQ(f.desktop->field->text, c.field) << c.name;
    EXPECT_EQ(f.desktop->board, board) << c.name;
  }

  // The undo's paste waits the same way: nothing deleted until the answer.
  Fixture undo;
  undo.desktop->field->text = "Hi," + reply;
  undo.desktop->field->directWorks = false;
  undo.desktop->asking = true;
  const auto waited = undo.inserter.restoreField("Hi,", "Hi," + reply, undo.target);
  EXPECT_EQ(waited, Restore::refused(AccessibilityInserter::keysPending));
  EXPECT_TRUE(AccessibilityInserter::waitingForKeys(waited));
  EXPECT_EQ(undo.desktop->field->text, "Hi," + reply);
  undo.desktop->asking = false;
  undo.desktop->field->directWorks = true;
  undo.desktop->field->directApplies = false;  // the delete call is ignored: a paste it is
  // The keyboard comes back to the field's window a moment after the answer.
  undo.desktop->front->window = "8";
  undo.desktop->onSettle = [&d = *undo.desktop, settles = 0]() mutable {
    if (++settles == 3) d.front->window = "7";
  };
  EXPECT_EQ(undo.inserter.restoreField("Hi,", "Hi," + reply, undo.target), Restore::restored());
  EXPECT_EQ(undo.desktop->field->text, "Hi,");
}

TEST(AccessibilityInserterRestore, PutsTheFieldBackOrLeavesItAlone) {
  struct Case {
    std::string name;
    std::function<void(Fixture&)> setup;
    std::string prior;
    Restore expected;
    std::optional<std::string> after;
    std::string expecting = "Hi, yes";
  };
  const auto typed = [](Fixture& f) { f.desktop->field->text = "Hi, yes"; };
  const std::vector<Case> cases = {
      {"direct", typed, "Hi,", Restore::restored(), "Hi,"},
      {"into an empty field", typed, "", Restore::restored(), ""},
      {"in the middle", [](Fixture& f) { f.desktop->field->text = "Hi, yes Ana"; }, "Hi, Ana",
       Restore::restored(), "Hi, Ana", "Hi, yes Ana"},
      {"by a paste over the run",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->directApplies = false;
       },
       "Hi,", Restore::restored(), "Hi,"},
      {"edited since", [](Fixture& f) { f.desktop->field->text = "Hi, yes!"; }, "Hi,",
       Restore::refused("the field changed"), "Hi, yes!"},
      {"focus moved",
       [&](Fixture& f) {
         typed(f);
         f.desktop->front->windowTitle = "Inbox";
       },
       "Hi,", Restore::refused("focus moved"), "Hi, yes"},
      {"no field", [](Fixture& f) { f.desktop->field.reset(); }, "Hi,",
       Restore::refused("no focused field"), std::nullopt},
      {"password",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->subrole = "AXSecureTextField";
       },
       "Hi,", Restore::refused("secure field"), "Hi, yes"},
      {"not editable",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->role = "label";
       },
       "Hi,", Restore::refused("no editable field in focus"), "Hi, yes"},
      {"can't select",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->directApplies = false;
         f.desktop->field->selectable = false;
       },
       "Hi,", Restore::refused("this field doesn't let Lumo select"), "Hi, yes"},
      {"nothing lands",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->directApplies = false;
         f.desktop->pasteDelay = -1;
       },
       "Hi,", Restore::failed("the undo didn't land"), "Hi, yes"},
      {"no keys",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->directWorks = false;
         f.desktop->eventSource = false;
       },
       "Hi,", Restore::refused("no event source"), "Hi, yes"},
      {"keys elsewhere",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->directWorks = false;
         f.desktop->keysElsewhere = true;
       },
       "Hi,", Restore::refused("the window changed"), "Hi, yes"},
      {"element of another process",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->pid = 43;
       },
       "Hi,", Restore::refused("the window changed"), "Hi, yes"},
      {"focus moved to another field during the waits",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->directApplies = false;
         f.desktop->onSettle = [&f] { f.desktop->focusedObject = "other"; };
       },
       "Hi,", Restore::refused(AccessibilityInserter::focusLeftField), "Hi, yes"},
      {"focus on another field since the click",
       [&](Fixture& f) {
         typed(f);
         f.desktop->focusedObject = "other";
       },
       "Hi,", Restore::refused(AccessibilityInserter::focusLeftField), "Hi, yes"},
      {"focus moved as the undo's key went, the field it went to named a moment later",
       [&](Fixture& f) {
         typed(f);
         f.desktop->field->directWorks = false;
         f.desktop->hopAtKey = true;
         f.desktop->hopTo = "";
         f.desktop->onSettle = [&f] {
           if (f.desktop->focusedObject.empty()) f.desktop->focusedObject = "other";
         };
       },
       "Hi,", Restore::refused(AccessibilityInserter::focusLeftField), "Hi, yes"},
      {"not a splice of the prior text", typed, "Hello", Restore::refused("the field changed"),
       "Hi, yes"},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.setup(f);
    const auto before = f.desktop->board;
    EXPECT_EQ(f.inserter.restoreField(c.prior, c.expecting, f.target), c.expected) << c.name;
    if (f.desktop->field) {
      EXPECT_EQ(f.desktop->field->text, c.after) << c.name;
    }
    EXPECT_EQ(f.desktop->board, before) << c.name;
  }
  Fixture nfd;  // an application may hand back the other normal form
  nfd.desktop->field->text = "Cafe\u0301 ok";
  EXPECT_EQ(nfd.inserter.restoreField("Cafe\u0301", "Caf\u00E9 ok", nfd.target),
            Restore::restored());
  EXPECT_EQ(nfd.desktop->field->text, "Cafe\u0301");
}

// On a loaded machine the application takes a long run out after the accessible call's bound,
// or leaves the reads that follow unanswered while it does: the field is read back until it
// shows, and a run already gone is never pasted over. A paste handed to the application gets
// the waits the insert's paste gets. Measured live before (issue 92's 2-core runs): a 100 KB
// undo in GTK put the field back and said "Couldn't remove it".
TEST(AccessibilityInserterRestore, AFieldSlowToShowTheUndoIsReadBackNotPastedOver) {
  struct Case {
    std::string name;
    std::function<void(Fixture&)> setup;
    Restore expected;
    int pastes = 0;
  };
  const auto showsAtSettle = [](Fixture& f, int settle) {
    f.desktop->field->directApplies = false;
    f.desktop->onSettle = [&f, settle, n = 0]() mutable {
      if (++n == settle) f.desktop->field->text = "Hi,";
    };
  };
  const std::vector<Case> cases = {
      {"the delete's answer missed the call's bound",
       [](Fixture& f) { f.desktop->field->directAnswers = false; }, Restore::restored()},
      {"the field goes unread while it takes the run out",
       [](Fixture& f) {
         f.desktop->field->afterDelete = [&f] { f.desktop->field->silentTextReads = 30; };
       },
       Restore::restored()},
      {"unread, the run goes after the settle checks",
       [&](Fixture& f) {
         showsAtSettle(f, 30);
         f.desktop->field->directAnswers = false;
         f.desktop->field->afterDelete = [&f] { f.desktop->field->silentTextReads = 25; };
       },
       Restore::restored()},
      {"the answer late and the field plainly unchanged: the paste goes",
       [](Fixture& f) {
         f.desktop->field->directApplies = false;
         f.desktop->field->directAnswers = false;
       },
       Restore::restored(), 1},
      {"the paste served, shown after the settle checks",
       [](Fixture& f) {
         f.desktop->field->directApplies = false;
         f.desktop->tellsServed = true;
         f.desktop->pasteDelay = AccessibilityInserter::settleChecks + 20;
       },
       Restore::restored(), 1},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop->field->text = "Hi, yes";
    c.setup(f);
    const auto before = f.desktop->board;
    EXPECT_EQ(f.inserter.restoreField("Hi,", "Hi, yes", f.target), c.expected) << c.name;
    EXPECT_EQ(f.desktop->field->text, "Hi,") << c.name;
    EXPECT_EQ(f.desktop->pastes, c.pastes) << c.name;
    EXPECT_EQ(f.desktop->board, before) << c.name;
  }
}

// Where the field ignores the accessible delete, the run goes by a paste over it and one
// neighbouring character of the prior text, which the paste puts back (a toolkit may ignore
// a paste of nothing): no BackSpace, which would act on whichever field the window focused
// as it arrived. The operator's clipboard comes back whatever happens.
TEST(AccessibilityInserterRestore, TakesTheRunOutByAPasteNeverByAKey) {
  struct Case {
    std::string name;
    std::string field, prior;
    std::function<void(Fixture&)> setup;
    Restore expected;
    std::string after;
    std::optional<std::string> pasted;  // none: no paste went
  };
  const auto none = [](Fixture&) {};
  const auto movesAfterTheCheck = [](Fixture& f) {
    f.desktop->afterGuard = [&f] { f.desktop->focusedObject = "other"; };
  };
  const std::vector<Case> cases = {
      {"at the end", "Hi, yes", "Hi,", none, Restore::restored(), "Hi,", ","},
      {"at the start", "yes Hi,", "Hi,", none, Restore::restored(), "Hi,", "H"},
      {"in the middle", "Hi, yes Ana", "Hi, Ana", none, Restore::restored(), "Hi, Ana", " "},
      {"after a two-byte character", "Café yes", "Café", none, Restore::restored(), "Café", "é"},
      {"into an empty field", "yes", "", none, Restore::restored(), "", ""},
      {"the focus moved after the last check, and the paste got nothing", "Hi, yes", "Hi,",
       [&](Fixture& f) {
         movesAfterTheCheck(f);
         f.desktop->refusesMovedPaste = true;
       },
       Restore::refused(AccessibilityInserter::undoKeyRefused), "Hi, yes", std::nullopt},
      {"the focus moved after the last check, the desktop cannot tell", "Hi, yes", "Hi,",
       movesAfterTheCheck, Restore::failed(AccessibilityInserter::undoMayBeElsewhere), "Hi, yes",
       std::nullopt},
      // Served while the field held the focus, the answer reaches it after the window moved
      // its focus, and the selection went with it: the paste goes in at the caret (GTK).
      {"the field took the paste after its focus left", "Hi, yes", "Hi,",
       [](Fixture& f) {
         f.desktop->afterGuard = [&f] {
           f.desktop->field->selected.reset();
           f.desktop->field->caret = 7;
         };
         f.desktop->onSettle = [&f] {
           if (f.desktop->pastes > 0) f.desktop->focusedObject = "other";
         };
       },
       Restore::failedLeaving(AccessibilityInserter::undoPastedAfterFocusLeft, "Hi, yes,"),
       "Hi, yes,", ","},
      {"the keys prompt is up", "Hi, yes", "Hi,", [](Fixture& f) { f.desktop->asking = true; },
       Restore::refused(AccessibilityInserter::keysPending), "Hi, yes", std::nullopt},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.desktop->field->text = c.field;
    f.desktop->field->directApplies = false;
    c.setup(f);
    const auto before = f.desktop->board;
    EXPECT_EQ(f.inserter.restoreField(c.prior, c.field, f.target), c.expected) << c.name;
    EXPECT_EQ(f.desktop->field->text, c.after) << c.name;
    EXPECT_EQ(f.desktop->deletes, 0) << c.name;
    EXPECT_EQ(f.desktop->board, before) << c.name;
    if (c.pasted) {
      EXPECT_EQ(f.desktop->seenByPaste, (ClipboardContents{{"text/plain;charset=utf-8", *c.pasted},
                                                           {"org.nspasteboard.ConcealedType", ""}}))
          << c.name;
    } else {
      EXPECT_TRUE(f.desktop->seenByPaste.empty()) << c.name;
    }
    // Nothing borrowed while the desktop asks the operator.
    if (f.desktop->asking) EXPECT_EQ(f.desktop->concealedWrites, 0) << c.name;
  }
}

TEST(AccessibilityInserterReaders, NeverReadAPasswordField) {
  Fixture f;
  f.desktop->field->text = "s3cret";
  f.desktop->field->subrole = "AXSecureTextField";
  EXPECT_EQ(f.inserter.focusedFieldText(), std::nullopt);
  EXPECT_FALSE(f.inserter.focusedFieldIsEditable());
  EXPECT_EQ(f.desktop->field->textReads, 0);
  const auto target = f.inserter.currentTarget();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->focusedSubrole, "AXSecureTextField");
  f.desktop->field->subrole.reset();
  EXPECT_EQ(f.inserter.focusedFieldText(), "s3cret");
  EXPECT_TRUE(f.inserter.focusedFieldIsEditable());
  auto shared = std::make_shared<AccessibilityInserter>(f.desktop);
  FocusedFieldReadback readback(shared);
  EXPECT_EQ(readback.read(f.target), "s3cret");
}

// After a write the hand reads the field it wrote into, though the window moved its focus
// on (to its password field here, which reads as absent).
TEST(AccessibilityInserterReaders, TheReadBackReadsTheFieldThatWasWritten) {
  Fixture f;
  auto shared = std::make_shared<AccessibilityInserter>(f.desktop);
  FocusedFieldReadback readback(shared);
  ASSERT_EQ(shared->insert("Thanks", f.target), InsertOutcome::inserted(6));
  f.desktop->focusedObject = "password";
  EXPECT_EQ(readback.read(f.target), std::nullopt);
  EXPECT_EQ(readback.readWritten(f.target), "Thanks");
  // The undo decides on this read: one a loaded application left unanswered is asked again.
  f.desktop->field->silentTextReads = AccessibilityInserter::settleChecks / 2;
  EXPECT_EQ(readback.readWritten(f.target), "Thanks");
}

}  // namespace
}  // namespace lumo
