/*
 * Exercises sending a follow-up from end to end: the decision whether to type, the typed result
 * with its undo, the wait for the keys prompt, and the fall back to the clipboard. A recording
 * host supplies the front field and collects scripts, notices, undo cards, clipboard writes and
 * activities, while real drafting flows sit between it and the sender. Tests that loop over
 * outcomes build a fresh workspace and host each time, since usage events, activities and notices
 * pile up and are counted exactly.
 */
#include "kit/calls/CallFollowUpSend.hpp"

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/InsertLogWriter.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/hands/HandWiring.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

constexpr const char* kTyped =
    "\u2713 Lumo typed the follow-up to Acme Labs into Text Editor\nReview it and send \u2014 "
    "nothing left this computer.";
// Shown when typing was never attempted; couldNotType() below gives the text for an attempt that
// failed. Keeping them apart lets a test tell which path ran.
constexpr const char* kCopied =
    "Copied \u2014 paste it where it goes.\nThe follow-up to Acme Labs is on your clipboard; drop "
    "it into any message field.";

std::string couldNotType(const std::string& app) {
  return "Couldn\u2019t type the follow-up to Acme Labs in " + app +
         " \u2014 copied instead.\nClick into the right field and paste, or press Send again once "
         "it\u2019s focused.";
}

// Members are built in order: host and flows need the workspace, and send needs all three. The
// callback reads editable when it is asked, so a test can change the answer after construction.
class CallFollowUpSendTest : public ::testing::Test {
 protected:
  // Text already in the field shows that typing adds to it and that undo leaves it alone.
  CallFollowUpSendTest() { host.field->text = "Hi Ana,"; }

  // Passing nullopt gives a call that no space was found for. The draft set here differs from the
  // text sent in the storing test, so a replaced draft is visible.
  static CallArtifact artifact(std::optional<std::string> space = "acme") {
    CallArtifact a{std::move(space), "Acme Labs", {}, {}};
    a.participants = {"Ana"};
    a.draftFollowUp = "the deck comes Friday.";
    return a;
  }
  std::vector<std::string> usageKinds() const {
    std::vector<std::string> kinds;
    for (const auto& e : UsageLedger(w.workspace).all()) kinds.push_back(e.kind);
    return kinds;
  }
  std::vector<HandActivity> sendActivities() const {
    std::vector<HandActivity> out;
    for (const auto& a : host.feed.history())
      if (a.id.starts_with("call-send-")) out.push_back(a);
    return out;
  }

  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
  bool editable = true;
  // Counts the questions put to the field, so a test can prove that an earlier refusal spared it.
  int editableAsked = 0;
  CallFollowUpSend send{host, flows.insertion, w.workspace, {"mx.tovel.lumo", 4242}, [this] {
                          ++editableAsked;
                          return editable;
                        }};
};

TEST_F(CallFollowUpSendTest, TypingIsOfferedOnlyForAnEditableFieldOfAnotherApplication) {
  const InsertTarget other = *host.target;
  // Changes one property of a target that is otherwise accepted, so a refusal can be put down to
  // that property.
  const auto with = [&](const std::function<void(InsertTarget&)>& change) {
    auto t = other;
    change(t);
    return std::optional<InsertTarget>(t);
  };
  struct Case {
    std::string name;
    std::optional<InsertTarget> target;
    bool editable;
    bool expected;
    bool asksTheField;
  };
  // The first two rows get as far as asking the field; the others must be refused beforehand, even
  // though the field would have said yes. The window title carries its sensitive word in capitals,
  // so matching has to cope with that.
  const std::vector<Case> cases = {
      {"editable field elsewhere", other, true, true, true},
      {"not a text element", other, false, false, true},
      {"no front application", std::nullopt, true, false, false},
      {"our own bundle", with([](auto& t) { t.appBundleID = "mx.tovel.lumo"; }), true, false,
       false},
      {"our own process", with([](auto& t) { t.pid = 4242; }), true, false, false},
      {"a password field", with([](auto& t) { t.focusedSubrole = InsertPolicy::secureSubrole; }),
       true, false, false},
      {"a sensitive window", with([](auto& t) { t.windowTitle = "Reset your PASSWORD"; }), true,
       false, false},
  };
  for (const auto& c : cases) {
    editable = c.editable;
    editableAsked = 0;
    EXPECT_EQ(send.canInsertNow(c.target), c.expected) << c.name;
    EXPECT_EQ(editableAsked > 0, c.asksTheField) << c.name;
  }
}

TEST_F(CallFollowUpSendTest, AnEditableFieldGetsTheTextThroughTheGateAndCanTakeItBack) {
  // The start time is the key by which the sender finds this record again and replaces its draft.
  CallRecord record{"2026-07-15T15:04:50Z", "2026-07-15T15:20:00Z", artifact()};
  CallHistoryStore(w.workspace).record(record);

  // The leading space is part of the text: "Hi Ana," followed by " thanks" must give "Hi Ana,
  // thanks", with nothing trimmed or inserted.
  send.sendCallFollowUp(" thanks, the deck comes Friday.", artifact(), record.startedAt);

  EXPECT_EQ(host.field->text, "Hi Ana, thanks, the deck comes Friday.");
  EXPECT_TRUE(host.clipboard.empty());
  ASSERT_EQ(host.scripts.size(), 1u);
  EXPECT_EQ(host.scripts[0].lane, ActionLane::insert());
  // The gate's own event only: no insert log line, no draft-insert usage.
  EXPECT_EQ(usageKinds(), std::vector<std::string>{"gate_decision"});
  EXPECT_EQ(readFile(InsertLogWriter::path(w.workspace)).value_or(""), "");
  const auto activities = sendActivities();
  ASSERT_EQ(activities.size(), 2u);
  EXPECT_EQ(activities[0].id, activities[1].id);
  EXPECT_TRUE(activities[0].id.starts_with("call-send-acme-"));
  // Six characters follow the prefix, and both events share them.
  EXPECT_EQ(activities[0].id.size(), std::string("call-send-acme-").size() + 6);
  EXPECT_EQ(activities[0].phrase, "typing the follow-up to Acme Labs into Text Editor\u2026");
  EXPECT_EQ(activities[1].state, HandActivity::State::succeeded);
  EXPECT_EQ(activities[1].phrase,
            "follow-up to Acme Labs typed into Text Editor \u2014 review and send");
  EXPECT_EQ(activities[1].target,
            (HandActivityTarget{HandActivityTarget::Kind::call, "acme", "Acme Labs"}));
  // The stored draft is now the text that was sent, no longer the one the artifact came with.
  EXPECT_EQ(CallHistoryStore(w.workspace).list().at(0).artifact.draftFollowUp,
            " thanks, the deck comes Friday.");

  ASSERT_EQ(host.undoCards.size(), 1u);
  EXPECT_EQ(host.undoCards[0].message, kTyped);
  EXPECT_EQ(host.undoCards[0].seconds, 9);
  // Running the card's callback by hand plays the part of the user pressing undo. The field must
  // return to its former content exactly.
  host.undoCards[0].onUndo();
  EXPECT_EQ(host.field->text, "Hi Ana,");
  EXPECT_EQ(host.notices.back().text, "Removed \u2014 the field is back how it was.");
}

// The follow-up waits on the desktop's keys prompt (nothing typed, copied or said, one
// activity begun) and is typed again from the top on the answer: with its undo card on a
// yes, copied with the could-not-type toast on a no.
TEST_F(CallFollowUpSendTest, AFollowUpWaitsForTheKeysPrompt) {
  // Both answers start from the same waiting state, and allowed is printed with shared checks to
  // tell the rounds apart.
  for (const bool allowed : {true, false}) {
    test::DraftingWorkspace w2;
    test::RecordingHost h{w2.workspace};
    h.field->text = "Hi Ana,";
    DraftingFlows f{h, w2.workspace};
    CallFollowUpSend s{h, f.insertion, w2.workspace, {"mx.tovel.lumo", 4242}, [] { return true; }};
    h.promptForKeys();
    s.sendCallFollowUp(" the deck comes Friday.", artifact(), std::nullopt);
    EXPECT_EQ(h.field->text, "Hi Ana,") << allowed;
    EXPECT_TRUE(h.clipboard.empty()) << allowed;
    EXPECT_TRUE(h.notices.empty()) << allowed;
    // One waiter means that the attempt registered its retry once; answering the prompt sets it
    // off.
    ASSERT_EQ(h.keyWaiters.size(), 1u) << allowed;
    h.answerKeys(allowed);
    std::vector<HandActivity> sends;
    for (const auto& a : h.feed.history())
      if (a.id.starts_with("call-send-")) sends.push_back(a);
    // Two attempts at typing, yet two events in all: one start and one end. A start announced per
    // attempt would make three.
    ASSERT_EQ(sends.size(), 2u) << allowed;
    EXPECT_EQ(sends[0].id, sends[1].id) << allowed;
    if (allowed) {
      EXPECT_EQ(h.field->text, "Hi Ana, the deck comes Friday.");
      ASSERT_EQ(h.undoCards.size(), 1u);
      EXPECT_EQ(h.undoCards[0].message, kTyped);
      EXPECT_TRUE(h.clipboard.empty());
    } else {
      EXPECT_EQ(h.field->text, "Hi Ana,");
      EXPECT_TRUE(h.undoCards.empty());
      // The copy keeps the leading space, as the clipboard gets the same text that was to be
      // typed.
      EXPECT_EQ(h.clipboard, std::vector<std::string>{" the deck comes Friday."});
      EXPECT_EQ(h.noticeTexts(), std::vector<std::string>{couldNotType("Text Editor")});
    }
  }
}

TEST_F(CallFollowUpSendTest, TypingThatDoesNotLandIsCopiedWithTheCouldNotTypeToast) {
  struct Case {
    std::string name;
    std::string appName;
    // Decides whether the insertion goes through the gate. The expected usage differs accordingly:
    // gate_decision when on, gate_bypassed when off.
    bool wired;
    std::function<InsertOutcome(const std::string&, test::ScriptedField&)> typist;
    std::string usage;
  };
  // Reports a refusal without touching the field, as if focus had gone elsewhere in between.
  const auto blocked = [](const std::string&, test::ScriptedField&) {
    return InsertOutcome::blocked("focus moved");
  };
  const std::vector<Case> cases = {
      {"gate run blocked", "Text Editor", true, blocked, "gate_decision"},
      {"unnamed application", "", true, blocked, "gate_decision"},
      {"wiring off, no field", "Text Editor", false,
       [](const std::string&, test::ScriptedField&) { return InsertOutcome::noField("none"); },
       "gate_bypassed"},
      {"wiring off, the typist throws", "Text Editor", false,
       [](const std::string&, test::ScriptedField&) -> InsertOutcome {
         // An exception from the typist has to end in the same copy and toast as an ordinary
         // refusal, and must not reach the caller.
         throw InsertError::noFocusedElement();
       },
       "gate_bypassed"},
  };
  for (const auto& c : cases) {
    test::DraftingWorkspace w2;
    test::RecordingHost h{w2.workspace};
    DraftingFlows f{h, w2.workspace};
    CallFollowUpSend s{h, f.insertion, w2.workspace, {"mx.tovel.lumo", 4242}, [] { return true; }};
    h.defaults.set(HandWiring::defaultsKey, c.wired);
    // Replaces the field's normal reaction to typing, so the failure happens after the target has
    // passed the checks.
    h.field->onInsert = c.typist;
    h.target->appName = c.appName;

    s.sendCallFollowUp("the deck comes Friday.", artifact(), std::nullopt);

    EXPECT_EQ(h.clipboard, std::vector<std::string>{"the deck comes Friday."}) << c.name;
    EXPECT_TRUE(h.undoCards.empty()) << c.name;
    ASSERT_EQ(h.notices.size(), 1u) << c.name;
    // An application without a name is called "your message" in the toast, so the sentence still
    // reads properly.
    EXPECT_EQ(h.notices[0].text, couldNotType(c.appName.empty() ? "your message" : c.appName))
        << c.name;
    EXPECT_EQ(h.notices[0].seconds, 9) << c.name;
    const auto last = h.activity("call-send-acme-");
    ASSERT_TRUE(last) << c.name;
    // Falling back to the clipboard is reported as success, not failure.
    EXPECT_EQ(last->state, HandActivity::State::succeeded) << c.name;
    EXPECT_EQ(last->phrase, "follow-up to Acme Labs copied \u2014 paste it where it goes")
        << c.name;
    std::vector<std::string> kinds;
    for (const auto& e : UsageLedger(w2.workspace).all()) kinds.push_back(e.kind);
    // Exactly one event: the failed insertion is recorded once and isn't tried a second time.
    EXPECT_EQ(kinds, std::vector<std::string>{c.usage}) << c.name;
  }
}

TEST_F(CallFollowUpSendTest, NoTypeableFieldCopiesForTwoMinutes) {
  editable = false;
  // Two things are absent here: the space, which turns the activity id into one for an unresolved
  // call, and the start time, which leaves the history untouched.
  send.sendCallFollowUp("the deck comes Friday.", artifact(std::nullopt), std::nullopt);
  EXPECT_EQ(host.field->text, "Hi Ana,");
  // No script reached the host, so the typing step was skipped altogether and did not merely fail.
  EXPECT_TRUE(host.scripts.empty());
  EXPECT_EQ(host.clipboard, std::vector<std::string>{"the deck comes Friday."});
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].text, kCopied);
  EXPECT_EQ(host.notices[0].seconds, 9);
  const auto activities = sendActivities();
  ASSERT_EQ(activities.size(), 2u);
  EXPECT_TRUE(activities[0].id.starts_with("call-send-unresolved-"));
  EXPECT_EQ(activities[0].id, activities[1].id);
  // The wording says copying, where the typing path would begin with typing; the copy route
  // announces its own start and end.
  EXPECT_EQ(activities[0].phrase, "copying the follow-up to Acme Labs\u2026");
  EXPECT_EQ(activities[1].phrase, "follow-up to Acme Labs copied \u2014 paste it where it goes");
  EXPECT_TRUE(CallHistoryStore(w.workspace).list().empty()) << "no call: nothing stored";
}

}  // namespace
}  // namespace lumo
