/*
 * Runs the draft-into-field flow end to end against a scripted host and checks what the operator
 * would see and what was left behind. Each test sets the front window, the field and the space
 * signals, calls run(), then drives the host's runner so that queued work happens at a moment the
 * test picks. Results are read from four places: the notices, the field's text, the clipboard and
 * the insert log. Where a refusal must come before any work, the test also checks that the runner
 * has no background job pending.
 */
#include "kit/drafting/DraftIntoField.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/InsertLogWriter.hpp"
#include "kit/drafting/ReplyInsertion.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/HandWiring.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

using test::owed;

// Expected both when the best match scores under the floor and when no space matches at all.
constexpr const char* kNotSure =
    "Not sure which space this is \u2014 open it, then use \u201cDraft into this field\u201d.";

// The shared scene: one space, one overdue commitment owed in it, and a front window whose title
// matches the space strongly enough to be drafted into.
class DraftIntoFieldTest : public ::testing::Test {
 protected:
  // The signals are saved before any run because the flow scores the window title against them.
  // Weight 1.2 gives 0.65 * 1.2 = 0.78, just over acceptFloor (0.75), so a test that changes
  // nothing gets a draft.
  DraftIntoFieldTest() {
    w.space("acme", "Acme Labs");
    w.add("acme", {owed("send the renewal quote to Ana", "2025-06-01")});
    signals(1.2);
    host.target->windowTitle = "Acme renewal thread";
  }
  // A title match scores 0.65 times the weight.
  void signals(double weight) {
    // Tests call this again to change the weight, and the later save has to be the one that
    // counts: 1.1 saved after the constructor's 1.2 must fail.
    SpaceSignals s;
    s.spaceID = "acme";
    s.titleSubstrings = {"acme"};
    s.weight = weight;
    SignalsStore(w.workspace).save(s);
  }
  // A log that was never written reads as an empty string, so comparing with "" covers both no
  // file and no lines.
  std::string log() const { return readFile(InsertLogWriter::path(w.workspace)).value_or(""); }

  // Declaration order matters: host is built from w's workspace and flows from both, and members
  // are initialised from top to bottom.
  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
};

TEST_F(DraftIntoFieldTest, TypesTheLocalFollowUpConfirmsAndLogsOneLine) {
  // run() only starts the flow; the typing and the last notice are checked after runAll() has
  // worked through the queue.
  flows.intoField.run();
  host.runner.runAll();
  // This is Drafter::renderPlain's text for a target with a recipient. A body starting with "Next:
  // " would mean no recipient signal was found, and the dash with "overdue" comes from a due date
  // before the host's today.
  const std::string body =
      "Following up on send the renewal quote to Ana (was due 2025-06-01 \u2014 overdue).";
  EXPECT_EQ(host.field->text, body);
  // The progress notice comes first, then Drafter::confirmCard, which here is given the window
  // title as the place drafted into. The card says "due" where the body says "was due", because a
  // proposal carries no overdue flag.
  EXPECT_EQ(host.noticeTexts(),
            (std::vector<std::string>{"Drafting your follow-up to Acme Labs\u2026",
                                      "Drafted into Acme renewal thread \u2014 review and send.\n"
                                      "\u21B3 Follow-up on: send the renewal quote to Ana (due "
                                      "2025-06-01)\n\u21B3 Written locally \u00B7 Acme Labs \u00B7 "
                                      "not sent"}));
  EXPECT_EQ(host.notices[0].seconds, 2);
  // One tab-separated line: time, space, application id, "local" for a text no model wrote, and
  // the length. The length comes from text::characterCount, since body.size() would count the dash
  // as three bytes.
  EXPECT_EQ(log(), "2025-07-05T09:30:00Z\tacme\torg.gnome.TextEditor\tlocal\t" +
                       std::to_string(text::characterCount(body)) + "\n");
  EXPECT_TRUE(host.clipboard.empty());
  std::vector<std::string> kinds;
  // The two gated runs are the drafter hand and the insert hand; TheTypingWaitsForTheKeysPrompt
  // checks those lanes by name.
  for (const auto& e : UsageLedger(w.workspace).all()) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"gate_decision", "gate_decision"}))
      << "two gated runs, no draft_insert";
}

TEST_F(DraftIntoFieldTest, OnlyAConfidentSpaceIsDraftedInto) {
  struct Case {
    double weight;
    bool drafts;
  };
  // The two weights put the score on either side of the 0.75 floor, so this catches a change to
  // the floor or to the title's share of the score.
  for (const auto& c : {Case{1.1, false}, Case{1.2, true}}) {  // 0.715, then 0.78
    // The host is kept between rounds, so the notices and the field are emptied to make each check
    // speak for its own weight alone.
    host.notices.clear();
    host.field->text.reset();
    signals(c.weight);
    flows.intoField.run();
    host.runner.runAll();
    EXPECT_EQ(host.field->text.has_value(), c.drafts) << c.weight;
    if (!c.drafts) EXPECT_EQ(host.noticeTexts(), std::vector<std::string>{kNotSure});
  }
  host.notices.clear();
  // The weight is still 1.2 from the last round, so the title alone decides. There is no runAll()
  // after this run: the notice must already be there when run() returns.
  host.target->windowTitle = "Somewhere else";
  flows.intoField.run();
  EXPECT_EQ(host.noticeTexts(), std::vector<std::string>{kNotSure}) << "cold start, no match";
}

TEST_F(DraftIntoFieldTest, ProtectedFieldsAndTheBlindSwitchStopBeforeAnyWork) {
  host.target->focusedSubrole = InsertPolicy::secureSubrole;
  flows.intoField.run();
  EXPECT_EQ(host.noticeTexts(),
            std::vector<std::string>{
                "Can't draft into this field \u2014 it's protected (secure field)."});
  // No pending job shows that the refusal came before a compose was queued, not after a draft was
  // made and thrown away.
  EXPECT_EQ(host.runner.pendingBackground(), 0u);

  // The field is made an ordinary one again so that the blind switch is the only reason left to
  // refuse.
  host.notices.clear();
  host.target->focusedSubrole = "AXTextArea";
  host.isBlinded = true;
  flows.intoField.run();
  EXPECT_EQ(host.noticeTexts(),
            std::vector<std::string>{
                "Lumo is blinded \u2014 choose Resume watching in its menu, then try again."});
  EXPECT_EQ(host.runner.pendingBackground(), 0u);
  host.notices.clear();

  host.isBlinded = false;
  flows.intoField.run();
  // Only the background half runs here, so the draft is composed but its result has not been acted
  // on. Switching to blinded at this point shows that the state is checked again before typing,
  // and not just when run() starts.
  host.runner.runBackground();
  host.isBlinded = true;  // blinded while composing
  host.runner.runAll();
  EXPECT_FALSE(host.field->text);
  EXPECT_EQ(log(), "");
}

// A field in a private browser window: refused before any work, and the insert log that
// names the space and the application gains no line. The window is private by its title
// (Firefox, in its own languages) or by the privacy read with the field at the click
// (Chromium says incognito only in its frame's accessible name); one that read could not
// tell is refused alike.
TEST_F(DraftIntoFieldTest, APrivateWindowIsRefusedAndLeavesNoTrace) {
  using P = SuppressPrivateWindow::Privacy;
  // privacy is nullopt where the title alone must give the window away, and set where the title
  // looks ordinary and the privacy read has to decide.
  struct Case {
    std::string app, title;
    std::optional<P> privacy;
    std::string reason;
  };
  // Every title contains "Acme Labs", which the saved signals match, so a refusal here cannot come
  // from an unknown space. The two Chromium rows share one title and differ only in the privacy
  // value, and with it in the reason shown.
  const std::vector<Case> cases = {
      {"Firefox ESR", "Acme Labs \u2014 Mozilla Firefox Private Browsing", std::nullopt,
       "private window"},
      {"Firefox ESR", "Acme Labs \u2014 Navigation priv\u00e9e de Mozilla Firefox", std::nullopt,
       "private window"},
      {"Firefox ESR",
       "Acme Labs \u2014 Mozilla Firefox "
       "\u30d7\u30e9\u30a4\u30d9\u30fc\u30c8\u30d6\u30e9\u30a6\u30b8\u30f3\u30b0",
       std::nullopt, "private window"},
      {"Chromium", "Acme Labs - Chromium", P::privateWindow, "private window"},
      {"Chromium", "Acme Labs - Chromium", P::unknown, "can't tell if private"},
  };
  for (const auto& c : cases) {
    host.notices.clear();
    host.target->appName = c.app;
    host.target->windowTitle = c.title;
    host.target->privacy = c.privacy;
    flows.intoField.run();
    // The queue is run even though nothing should be in it, so that any work queued by mistake
    // would show up in the field or the log.
    host.runner.runAll();
    EXPECT_EQ(host.noticeTexts(),
              std::vector<std::string>{"Can't draft into this field \u2014 it's protected (" +
                                       c.reason + ")."})
        << c.title;
    EXPECT_EQ(host.runner.pendingBackground(), 0u);
    EXPECT_FALSE(host.field->text) << c.title;
    EXPECT_EQ(log(), "") << c.title;
  }
}

TEST_F(DraftIntoFieldTest, NoFieldInFrontIsSaid) {
  // With no target there is no window title to score either, so the advice about the cursor must
  // come before any talk of spaces.
  host.target.reset();
  flows.intoField.run();
  EXPECT_EQ(host.noticeTexts(),
            std::vector<std::string>{"Put your cursor in a message field, then use \u201cDraft "
                                     "into this field\u201d."});
  EXPECT_EQ(host.runner.pendingBackground(), 0u);
}

TEST_F(DraftIntoFieldTest, RefusalsAreExplainedAndNeverCopied) {
  // wiring picks the gated or the direct way of typing, typist stands in for the field's insert
  // step and may return an outcome or throw, and notice is the last text the operator should read.
  struct Case {
    std::string name;
    bool wiring;
    std::function<InsertOutcome(const std::string&, test::ScriptedField&)> typist;
    std::string notice;
  };
  // The return type is spelled out because a lambda that only throws would otherwise return void
  // and could not be stored as a typist.
  const auto throws = [](const std::string&, test::ScriptedField&) -> InsertOutcome {
    throw InsertError::noFocusedElement();
  };
  // The same kind of refusal reads differently by wiring: the gated way puts "insert declined: "
  // before the reason, while the direct way shows the reason bare, as in "(not editable)". An
  // exception gives one text for both.
  std::vector<Case> cases = {
      {"gated, focus moved", true,
       [](const std::string&, test::ScriptedField&) {
         return InsertOutcome::blocked("focus moved");
       },
       "Put your cursor in a message field, then use \u201cDraft into this field\u201d. (insert "
       "declined: focus moved)"},
      {"gated, typist throws", true, throws,
       "Couldn't insert \u2014 open a text field and try again."},
      {"direct, no field", false,
       [](const std::string&, test::ScriptedField&) {
         return InsertOutcome::noField("not editable");
       },
       "Put your cursor in a message field, then use \u201cDraft into this field\u201d. (not "
       "editable)"},
      {"direct, throws", false, throws, "Couldn't insert \u2014 open a text field and try again."},
      {"gated, no field at the click", true,
       [](const std::string&, test::ScriptedField&) {
         return InsertOutcome::noField(AccessibilityInserter::noPointedField);
       },
       "Put your cursor in a message field, then use \u201cDraft into this field\u201d. (insert "
       "declined: the app named no focused field when you pointed)"},
  };
  // A field its window did not name in time: no advice to put the cursor anywhere.
  const std::string unanswered =
      "Couldn't draft into this field \u2014 Text Editor didn't say in time which field has "
      "your cursor, so nothing was typed.\nTry \u201cDraft into this field\u201d again in a "
      "moment.";
  // Two wirings times two reasons add four cases to the five above, and all four expect the same
  // notice.
  for (const bool wiring : {true, false}) {
    for (const char* reason :
         {AccessibilityInserter::pointedFieldUnanswered, AccessibilityInserter::fieldUnanswered}) {
      // reason is captured by value because the typist runs later, when the loop variable is gone.
      cases.push_back({std::string(wiring ? "gated, " : "direct, ") + reason, wiring,
                       [reason](const std::string&, test::ScriptedField&) {
                         return InsertOutcome::noField(reason);
                       },
                       unanswered});
    }
  }
  // The unanswered notice names the application, so the name is fixed before the cases run.
  host.target->appName = "Text Editor";
  for (const auto& c : cases) {
    host.notices.clear();
    // Set in every round, since the host's defaults outlive a case and the list switches between
    // the two wirings.
    host.defaults.set(HandWiring::defaultsKey, c.wiring);
    host.field->onInsert = c.typist;
    flows.intoField.run();
    host.runner.runAll();
    // A fatal check, because back() on an empty list is undefined. Only the last notice is
    // compared, as the progress notice may stand before it.
    ASSERT_FALSE(host.notices.empty()) << c.name;
    EXPECT_EQ(host.notices.back().text, c.notice) << c.name;
    EXPECT_TRUE(host.clipboard.empty()) << c.name;
  }
  // Checked once after all the cases: no refusal, thrown or returned, may add a line.
  EXPECT_EQ(log(), "");
}

// A desktop with no key path for the paste: the draft goes to the clipboard and the
// operator reads that it did, gated or not.
TEST_F(DraftIntoFieldTest, NoKeyPathCopiesTheDraftAndSaysSo) {
  host.target->appName = "Text Editor";
  for (const bool wiring : {true, false}) {
    host.notices.clear();
    // Emptied in each round so that the check below proves exactly one copy per run, not one left
    // from the other wiring.
    host.clipboard.clear();
    host.defaults.set(HandWiring::defaultsKey, wiring);
    host.field->onInsert = [](const std::string&, test::ScriptedField&) -> InsertOutcome {
      // This error is the one that leads to a copy. InsertError::noFocusedElement, thrown in the
      // test above, must leave the clipboard empty.
      throw InsertError::fallbackFailed(AccessibilityInserter::noKeyPath);
    };
    flows.intoField.run();
    host.runner.runAll();
    const std::string body =
        "Following up on send the renewal quote to Ana (was due 2025-06-01 \u2014 overdue).";
    EXPECT_EQ(host.clipboard, std::vector<std::string>{body}) << wiring;
    ASSERT_FALSE(host.notices.empty()) << wiring;
    EXPECT_EQ(host.notices.back().text,
              "Couldn\u2019t place your reply to Acme Labs in Text Editor \u2014 copied to "
              "clipboard instead.\nClick into the right field and paste, or press again once "
              "it\u2019s focused.")
        << wiring;
  }
  // A copied draft was not typed into a field, so it is not logged as an insert.
  EXPECT_EQ(log(), "");
}

// "Draft into this field" waits on the desktop's keys prompt with nothing typed or said,
// then types (and logs) on a yes, or copies the draft and says so on a no; drafted once.
TEST_F(DraftIntoFieldTest, TheTypingWaitsForTheKeysPrompt) {
  const std::string body =
      "Following up on send the renewal quote to Ana (was due 2025-06-01 \u2014 overdue).";
  for (const bool allowed : {true, false}) {
    // Each answer gets its own workspace and host, because the log, the recorded scripts and the
    // notices of the first answer would otherwise count towards the second.
    test::DraftingWorkspace w2;
    w2.space("acme", "Acme Labs");
    w2.add("acme", {owed("send the renewal quote to Ana", "2025-06-01")});
    SpaceSignals s;
    s.spaceID = "acme";
    s.titleSubstrings = {"acme"};
    s.weight = 1.2;
    SignalsStore(w2.workspace).save(s);
    test::RecordingHost h{w2.workspace};
    h.target->windowTitle = "Acme renewal thread";
    h.target->appName = "Text Editor";
    DraftingFlows f{h, w2.workspace};
    h.promptForKeys();
    f.intoField.run();
    h.runner.runAll();
    // The queue is empty by now, yet only the progress notice has been shown: the flow is parked
    // on the prompt, not failed.
    EXPECT_EQ(h.field->text, std::nullopt) << allowed;
    EXPECT_EQ(h.noticeTexts(),
              std::vector<std::string>{"Drafting your follow-up to Acme Labs\u2026"})
        << allowed;
    // One waiter means the flow asked once; answering with none waiting would prove nothing.
    ASSERT_EQ(h.keyWaiters.size(), 1u) << allowed;
    // No further runAll() follows, so the whole result must be in place when answerKeys() returns.
    h.answerKeys(allowed);
    const auto logged = readFile(InsertLogWriter::path(w2.workspace)).value_or("");
    if (allowed) {
      EXPECT_EQ(h.field->text, body);
      EXPECT_TRUE(h.notices.back().text.starts_with("Drafted into Acme renewal thread"))
          << h.notices.back().text;
      EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
      EXPECT_TRUE(h.clipboard.empty());
    } else {
      EXPECT_EQ(h.field->text, std::nullopt);
      EXPECT_EQ(h.clipboard, std::vector<std::string>{body});
      EXPECT_EQ(h.notices.back().text, ReplyInsertion::copiedInsteadNotice("Acme Labs", *h.target));
      EXPECT_EQ(logged, "");
    }
    // The drafter hand ran once; the inserter hand before and after the answer.
    std::vector<std::string> lanes;
    // A second drafter entry would mean the draft was composed again after the answer, and with a
    // model the text could then differ from the first one. The insert lane appears twice for a no
    // as well as for a yes.
    for (const auto& script : h.scripts) lanes.push_back(script.lane.id);
    EXPECT_EQ(lanes, (std::vector<std::string>{ActionLane::drafter().id, ActionLane::insert().id,
                                               ActionLane::insert().id}))
        << allowed;
  }
}

// The space still matches by title but has no commitments, so Drafter::compose finds no target and
// returns nullopt. That result needs its own notice, apart from the one for an unknown space.
TEST_F(DraftIntoFieldTest, NothingOwedSaysYoureClear) {
  test::DraftingWorkspace empty;
  empty.space("acme", "Acme Labs");
  test::RecordingHost h{empty.workspace};
  DraftingFlows f{h, empty.workspace};
  SpaceSignals s;
  s.spaceID = "acme";
  s.titleSubstrings = {"acme"};
  s.weight = 1.2;
  SignalsStore(empty.workspace).save(s);
  h.target->windowTitle = "Acme";
  f.intoField.run();
  h.runner.runAll();
  EXPECT_EQ(h.notices.back().text, "Nothing owed here \u2014 you're clear in Acme Labs.");
}

}  // namespace
}  // namespace lumo
