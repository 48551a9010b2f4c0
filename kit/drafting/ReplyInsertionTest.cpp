/*
 * Runs replies and their undo through DraftingFlows against a recording host, whose scripted
 * field, clipboard, notices, undo cards and keys prompt show what each step did. Results are
 * checked straight after each call, so the tests rely on the host finishing the typist's work and
 * its callback before returning. The onInsert and onRestore hooks replace the typist's answer,
 * while calling a card's onUndo is the operator's click. Tests that need an untouched field or
 * ledger per case build their own workspace, host and flows, in that order.
 */
#include "kit/drafting/ReplyInsertion.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/hands/HandWiring.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

// Gives each test one workspace, host and set of flows. Loops that reuse them must clear what the
// last round recorded, or the exact comparisons see both rounds.
class ReplyInsertionTest : public ::testing::Test {
 protected:
  void insert(const std::string& text, std::optional<InsertTarget> target,
              std::vector<SuppressGrounding::Flag> flags = {}, bool groundingOff = false) {
    // The fixed activity ID starts with "draft-acme-", the prefix by which the tests look the
    // activity up again.
    flows.insertion.insertReply(text, "acme", "Acme Labs", target, flags, "draft-acme-ABCDEF",
                                groundingOff);
  }
  // Keeps the ledger's order, so a test can check which event was written first as well as which
  // exist.
  std::vector<std::string> usageKinds() const {
    std::vector<std::string> kinds;
    for (const auto& e : UsageLedger(w.workspace).all()) kinds.push_back(e.kind);
    return kinds;
  }

  // The order of these three matters: the host takes the workspace and the flows take a reference
  // to the host. Members are destroyed in reverse, so the flows go before what they refer to.
  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
};

TEST_F(ReplyInsertionTest, RefusedOrMissingTargetsGoToTheClipboard) {
  auto secure = *host.target;
  secure.focusedSubrole = InsertPolicy::secureSubrole;
  auto sensitive = *host.target;
  // Written in capitals so that the policy has to block the title in this spelling too.
  sensitive.windowTitle = "Reset your PASSWORD";
  for (const auto& target :
       std::vector<std::optional<InsertTarget>>{std::nullopt, secure, sensitive}) {
    // One host serves all three targets, and each round expects exactly one notice and one copy.
    host.notices.clear();
    host.clipboard.clear();
    insert("Hi Ana", target);
    EXPECT_EQ(host.clipboard, std::vector<std::string>{"Hi Ana"});
    // The field's text is an optional that was never filled, so this would also catch an insert of
    // an empty string.
    EXPECT_FALSE(host.field->text) << "nothing typed";
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(
        host.notices[0].text,
        "\u2713 Lumo wrote your reply to Acme Labs \u2014 copied\nClick into any message field "
        "and I\u2019ll type it in directly next time.");
    // The shorter time applies, as there are no flags and grounding is on.
    EXPECT_EQ(host.notices[0].seconds, 9);
    EXPECT_EQ(host.activity("draft-acme-")->phrase,
              "reply to Acme Labs ready \u2014 copied to clipboard");
  }
  // Checked once after all three rounds: a copied reply is no draft insert, and no typing was
  // started that could log a gate event.
  EXPECT_TRUE(usageKinds().empty());
}

TEST_F(ReplyInsertionTest, AFailedTypingCopiesAndNamesTheWindow) {
  // Blocks without setting a landing, which is what leads to the "Couldn't place" notice and not
  // to one that asks for a check.
  host.field->onInsert = [](const std::string&, test::ScriptedField&) {
    return InsertOutcome::blocked("focus moved");
  };
  // The empty name covers the fallback to "that window".
  for (const std::string app : {"Text Editor", ""}) {
    host.notices.clear();
    auto target = *host.target;
    target.appName = app;
    // The single flag does two things: it adds the warning line to the notice and raises its time
    // from 9 to 14 seconds.
    insert("Hi Ana", target, {{SuppressGrounding::Kind::amount, "$5"}});
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].text,
              "Couldn\u2019t place your reply to Acme Labs in " +
                  (app.empty() ? std::string("that window") : app) +
                  " \u2014 copied to clipboard instead.\nClick into the right field and paste, or "
                  "press again once it\u2019s focused.\n\u26A0\uFE0E Double-check before sending "
                  "\u2014 Lumo couldn't confirm: $5");
    EXPECT_EQ(host.notices[0].seconds, 14);
  }
  // The clipboard is not cleared between rounds, so two entries mean one copy for each.
  EXPECT_EQ(host.clipboard.size(), 2u);
}

// Keys or a write went out and the field does not hold the reply: the notice says what the
// typist found, a field Lumo changed is never "not placed", and a cut reply gets its undo.
TEST_F(ReplyInsertionTest, ANoticeSaysWhatTheFieldHoldsWhenTheReplyDidNotShow) {
  using Landing = AccessibilityInserter::Landing;
  using Kind = Landing::Kind;
  // Begins with a space because it is typed after "Dear Ana,". The space counts: the whole is 21
  // characters, and the part kept in the cut case, " Hi Ana", is 7.
  const std::string reply = " Hi Ana, Friday works";
  struct Case {
    Kind kind;
    std::string notice;
    bool undo;
  };
  // Only the cut case expects an undo, and it is also the only one whose notice does not mention
  // the clipboard.
  const std::vector<Case> cases = {
      {Kind::cut,
       "Lumo typed your reply to Acme Labs into Text Editor, but the field kept only its first 7 "
       "of 21 characters (its length limit).\nReview it, or undo.",
       true},
      {Kind::elsewhere,
       "Lumo\u2019s keys for your reply to Acme Labs may have gone into another field of Text "
       "Editor \u2014 check it.\nYour reply is on the clipboard too.",
       false},
      {Kind::turnedSecure,
       "The field for your reply to Acme Labs in Text Editor became a password field as Lumo "
       "typed \u2014 the reply may be in it; check it.\nYour reply is on the clipboard too.",
       false},
      {Kind::unconfirmed,
       "Lumo couldn\u2019t confirm your reply to Acme Labs in Text Editor \u2014 the field "
       "changed in another way; check it.\nYour reply is on the clipboard too.",
       false},
  };
  for (const auto& c : cases) {
    test::DraftingWorkspace w2;
    test::RecordingHost h{w2.workspace};
    DraftingFlows f{h, w2.workspace};
    h.field->text = "Dear Ana,";
    // Only a cut leaves text in this field; for the other kinds the landing reports nothing typed
    // and the field stays as it was.
    const std::string kept = c.kind == Kind::cut ? " Hi Ana" : "";
    h.field->onInsert = [&](const std::string&, test::ScriptedField& field) {
      field.text = *field.text + kept;
      // Set from inside the insert, because type takes and drops any landing just before the keys.
      // One set ahead of insertReply would not survive to be read.
      h.landed = Landing{c.kind, "Dear Ana,", kept};
      // The insert itself reports failure each time, so the notices below can only come from the
      // landing.
      return InsertOutcome::noField("did not show");
    };
    f.insertion.insertReply(reply, "acme", "Acme Labs", h.target, {}, "draft-acme-1", false);
    // Falls back to an empty string when no card or notice exists, so a missing one fails the
    // comparison with the expected text instead of reading past the end.
    const auto shown = c.undo ? (h.undoCards.empty() ? "" : h.undoCards[0].message)
                              : (h.notices.empty() ? "" : h.notices.back().text);
    EXPECT_EQ(shown, c.notice);
    EXPECT_EQ(h.undoCards.size(), c.undo ? 1u : 0u) << c.notice;
    // The cut reply must stay off the clipboard: part of it is in the field already, and the card
    // is the way to take that out.
    EXPECT_EQ(h.clipboard, c.undo ? std::vector<std::string>{} : std::vector<std::string>{reply})
        << c.notice;
    if (!c.undo) continue;
    h.undoCards[0].onUndo();  // takes back exactly the part the field kept
    EXPECT_EQ(h.field->text, "Dear Ana,");
    EXPECT_EQ(h.notices.back().text, "Removed \u2014 the field is back how it was.");
  }
}

// A reply the accessibility bus cannot carry is refused before the field is read or typed
// into, with or without the gate, and is not copied either: a clear notice says why.
TEST_F(ReplyInsertionTest, AReplyWithANulOrBrokenUtf8IsRefusedUntouched) {
  // The text check comes before the choice of route, so the wiring must make no difference to
  // anything checked here.
  for (const bool wired : {true, false}) {
    host.defaults.set(HandWiring::defaultsKey, wired);
    // The length of 15 keeps the NUL inside the string: 6 characters before it, the NUL, and 8
    // after. Without a length the string would end at "Hi Ana" and be typable. In the other reply,
    // \xC3 opens a two-byte UTF-8 sequence that "(" cannot complete.
    for (const std::string reply : {std::string("Hi Ana\0, thanks", 15), std::string("Hi \xC3(")}) {
      host.notices.clear();
      host.field->text = "Hi,";
      // Reset so that the count covers this round only; a refusal must come before even the read
      // of the prior text.
      host.field->reads = 0;
      insert(reply, host.target);
      EXPECT_EQ(host.field->inserts, 0) << wired;
      EXPECT_EQ(host.field->reads, 0) << wired;
      EXPECT_EQ(host.field->text, "Hi,") << wired;
      EXPECT_TRUE(host.clipboard.empty()) << wired;
      // An empty list shows that the reply was refused before it was described to the inserter
      // hand.
      EXPECT_TRUE(host.scripts.empty()) << wired;
      EXPECT_EQ(host.noticeTexts(),
                std::vector<std::string>{ReplyInsertion::untypableNotice("Acme Labs")});
      EXPECT_EQ(host.activity("draft-acme-")->reason, AccessibilityInserter::untypable);
      // Calls type on its own, as other flows do, since insertReply's check would hide a missing
      // one there. The optional starts empty, so the comparison also fails if the callback never
      // ran.
      std::optional<ReplyInsertion::Placement> placed;
      ReplyInsertion::type(host, reply, "acme", *host.target,
                           [&](ReplyInsertion::Typed typed) { placed = typed.placement; });
      EXPECT_EQ(placed, ReplyInsertion::Placement::notTyped) << wired;
      EXPECT_EQ(host.field->inserts, 0) << wired;
    }
  }
}

TEST_F(ReplyInsertionTest, WithTheWiringOffTheTypistIsCalledDirectlyAndTheBypassRecorded) {
  host.defaults.set(HandWiring::defaultsKey, false);
  auto target = *host.target;
  // With no name the message has to say "your message"; the check at the end includes the line
  // break, so nothing may follow those words.
  target.appName = "";
  insert("Hi Ana", target);
  EXPECT_EQ(host.field->text, "Hi Ana");
  // No script reached the gated hand, so the text in the field came from the direct route.
  EXPECT_TRUE(host.scripts.empty());
  // The order is part of the check: the bypass is logged before the typing is queued, the draft
  // insert only once the reply has landed.
  EXPECT_EQ(usageKinds(), (std::vector<std::string>{"gate_bypassed", "draft_insert"}));
  ASSERT_EQ(host.undoCards.size(), 1u);
  EXPECT_TRUE(host.undoCards[0].message.starts_with(
      "\u2713 Lumo typed your reply to Acme Labs into your message\n"));
}

TEST_F(ReplyInsertionTest, UndoOutcomes) {
  struct Case {
    std::string name;
    std::function<void(test::RecordingHost&)> between;  // after typing, before undo
    std::string notice;
    std::string phrase;
    // What the scripted field holds at the end. Most hooks only return an outcome and do not edit
    // the field, so the reply is expected to be still there.
    std::optional<std::string> field;
  };
  // The phrases follow one rule: "didn't undo" goes with a refusal, by the decision or by the
  // typist, and "couldn't undo" with a failed outcome or none at all.
  const std::vector<Case> cases = {
      {"restored", [](auto&) {}, "Removed \u2014 the field is back how it was.",
       "removed what Lumo typed for Acme Labs", "Dear Ana,"},
      {"operator typed more", [](auto& h) { h.field->text = *h.field->text + " thanks"; },
       "The field changed \u2014 Lumo didn\u2019t touch it.",
       "didn't undo the insert for Acme Labs", "Dear Ana, Hi Ana thanks"},
      {"the focus left the field",
       [](auto& h) {
         // A refusal whose advice starts with a click into the field, since the focus is elsewhere
         // and Ctrl+Z would go there.
         h.onRestore = [] {
           return AccessibilityInserter::RestoreOutcome::refused(
               AccessibilityInserter::focusLeftField);
         };
       },
       "Lumo didn\u2019t remove it \u2014 the focus left that field in Text Editor.\nClick into "
       "it and use Ctrl+Z.",
       "didn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      {"the undo's key went into another field, which got nothing",
       [](auto& h) {
         h.onRestore = [] {
           return AccessibilityInserter::RestoreOutcome::refused(
               AccessibilityInserter::undoKeyRefused);
         };
       },
       "Lumo didn\u2019t remove it \u2014 the focus moved to another field of Text Editor as "
       "its key arrived; that field got nothing, but check it if it had text selected.\nClick "
       "into your field and use Ctrl+Z.",
       "didn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      {"the undo's key may have gone into another field",
       [](auto& h) {
         // A failed outcome, not a refused one: the key was sent and may have changed another
         // field, so the notice asks for a check before Ctrl+Z.
         h.onRestore = [] {
           return AccessibilityInserter::RestoreOutcome::failed(
               AccessibilityInserter::undoMayBeElsewhere);
         };
       },
       "Lumo didn\u2019t remove it \u2014 its key may have gone into another field of Text "
       "Editor; check it.\nThen use Ctrl+Z in the field you pointed at.",
       "couldn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      {"the undo's paste went in at the caret after the field's focus left",
       [](auto& h) {
         // Carries the field's new text along with the reason. The notice must quote that text,
         // which differs from what the scripted field holds, as the hook leaves the field alone.
         h.onRestore = [] {
           return AccessibilityInserter::RestoreOutcome::failedLeaving(
               AccessibilityInserter::undoPastedAfterFocusLeft, "Dear Ana, Hi Ana,");
         };
       },
       "Lumo didn\u2019t remove it \u2014 your field in Text Editor changed as Lumo\u2019s paste "
       "arrived and now reads \u201cDear Ana, Hi Ana,\u201d.\nClick into it and delete what you "
       "don\u2019t want.",
       "couldn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      {"the window went",
       [](auto& h) {
         // Given as a plain string, which undoRefused compares word for word before it writes that
         // the application is no longer in front.
         h.onRestore = [] { return AccessibilityInserter::RestoreOutcome::refused("focus moved"); };
       },
       "Lumo didn\u2019t remove it \u2014 Text Editor is no longer in front.\nUse Ctrl+Z in "
       "Text Editor.",
       "didn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      {"the window did not say in time which field has the focus",
       [](auto& h) {
         // This case and the next differ only in which question went unanswered. Both are
         // refusals, so the notice may say that nothing was touched and still suggest Ctrl+Z.
         h.onRestore = [] {
           return AccessibilityInserter::RestoreOutcome::refused(
               AccessibilityInserter::fieldUnanswered);
         };
       },
       "Lumo didn\u2019t remove it \u2014 Text Editor didn\u2019t say in time which field has "
       "the focus, so Lumo touched nothing.\nUse Ctrl+Z in Text Editor.",
       "didn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      {"the window did not say in time what the field holds",
       [](auto& h) {
         h.onRestore = [] {
           return AccessibilityInserter::RestoreOutcome::refused(
               AccessibilityInserter::textUnanswered);
         };
       },
       "Lumo didn\u2019t remove it \u2014 Text Editor didn\u2019t say in time what the field "
       "holds, so Lumo touched nothing.\nUse Ctrl+Z in Text Editor.",
       "didn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      // Ctrl+Z after an undo that did go would take away more than the reply.
      {"the window did not say in time what the field holds after the undo",
       [](auto& h) {
         h.onRestore = [] {
           return AccessibilityInserter::RestoreOutcome::failed(
               AccessibilityInserter::undoUnconfirmed);
         };
       },
       "Lumo couldn\u2019t confirm it was removed \u2014 Text Editor didn\u2019t say in time what "
       "your field holds.\nCheck it before using Ctrl+Z.",
       "couldn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
      {"no accessibility writer", [](auto& h) { h.axWriter = false; },
       "Couldn\u2019t remove it \u2014 use Ctrl+Z in Text Editor.",
       "couldn't undo the insert for Acme Labs", "Dear Ana, Hi Ana"},
  };
  // Every case starts from a fresh host, because a hook such as onRestore or axWriter would
  // otherwise carry over into the next one.
  for (const auto& c : cases) {
    test::DraftingWorkspace w2;
    test::RecordingHost h{w2.workspace};
    DraftingFlows f{h, w2.workspace};
    h.field->text = "Dear Ana,";
    // Passes no activity ID, so the undo's activity is the one that the lookup below has to find.
    f.insertion.insertReply(" Hi Ana", "acme", "Acme Labs", h.target, {}, std::nullopt, false);
    ASSERT_EQ(h.undoCards.size(), 1u) << c.name;
    // Runs after the typing, so the hooks and edits affect the undo and leave the insert itself a
    // plain success.
    c.between(h);
    h.undoCards[0].onUndo();
    EXPECT_EQ(h.notices.back().text, c.notice) << c.name;
    EXPECT_EQ(h.notices.back().seconds, 6) << c.name;
    EXPECT_EQ(h.activity("undo-insert-acme-")->phrase, c.phrase) << c.name;
    EXPECT_EQ(h.field->text, c.field) << c.name;
    // Both events date from the insert. A third would mean that the undo logged one, and fewer
    // that it took one away.
    EXPECT_EQ(UsageLedger(w2.workspace).all().size(), 2u) << "an undo keeps the usage event";
  }
}

TEST_F(ReplyInsertionTest, AnUndoCardOutlivingItsFlowDoesNothing) {
  // Declared outside the block so that it can hold the card's action after the flows that made it
  // are gone.
  std::function<void()> late;
  {
    test::DraftingWorkspace w2;
    test::RecordingHost h{w2.workspace};
    // On the heap so that the flows can be destroyed while the host and its field live on and can
    // still be examined.
    auto f = std::make_unique<DraftingFlows>(h, w2.workspace);
    f->insertion.insertReply("Hi", "acme", "Acme Labs", h.target, {}, std::nullopt, false);
    late = h.undoCards.at(0).onUndo;
    // Destroys the insertion object and with it the only strong hold on alive_, so the check at
    // the start of the card's action has to stop it.
    f.reset();
    late();
    // The reply is still in the field, so the late click neither read its way to a restore nor
    // reached the destroyed object.
    EXPECT_EQ(h.field->text, "Hi");
  }
}

// While the desktop asks the operator for keys the reply waits: nothing typed, copied or
// said, the lane's trust as it was, the gate's line "deferred". On the answer the flow runs
// again from the top: typed with its undo card on a yes, copied with the notice on a no.
TEST_F(ReplyInsertionTest, AReplyWaitsForTheKeysPromptAndRunsAgainOnTheAnswer) {
  for (const bool wired : {true, false}) {
    for (const bool allowed : {true, false}) {
      const std::string name =
          std::string(wired ? "gated" : "direct") + (allowed ? ", allowed" : ", refused");
      test::DraftingWorkspace w2;
      test::RecordingHost h{w2.workspace};
      DraftingFlows f{h, w2.workspace};
      h.defaults.set(HandWiring::defaultsKey, wired);
      h.field->text = "Dear Ana,";
      auto& gate = h.hands.gate();
      // Starts the lane at two successes, so a wait that counted as a success or a reset would
      // show. The expected path is 2 while waiting and 3 after a typed reply.
      for (int i = 0; i < 2; ++i)
        gate.record(HandOutcome::done(), ActionTier::t1, ActionLane::insert());
      h.promptForKeys();
      f.insertion.insertReply(" Hi Ana", "acme", "Acme Labs", h.target, {}, "draft-acme-ABCDEF",
                              false);
      EXPECT_EQ(h.field->text, "Dear Ana,") << name;
      EXPECT_TRUE(h.clipboard.empty()) << name;
      EXPECT_TRUE(h.notices.empty()) << name;
      EXPECT_TRUE(h.undoCards.empty()) << name;
      // Exactly one waiter: the flow asked to be called again, and did so once.
      EXPECT_EQ(h.keyWaiters.size(), 1u) << name;
      EXPECT_EQ(gate.graduation(ActionLane::insert()).successes, 2) << name;
      // Only the gated route writes a gate outcome; the direct one logs its bypass instead. The
      // 2->2 in the line is the unchanged count of successes.
      if (wired) {
        const auto events = UsageLedger(w2.workspace).all();
        ASSERT_FALSE(events.empty()) << name;
        EXPECT_NE(events.back().detail.find("outcome=deferred grad=2->2"), std::string::npos)
            << events.back().detail;
      }

      h.answerKeys(allowed);
      // The second run must end the matter, on a no as well, and must not queue another wait.
      EXPECT_TRUE(h.keyWaiters.empty()) << name;
      if (allowed) {
        EXPECT_EQ(h.field->text, "Dear Ana, Hi Ana") << name;
        EXPECT_EQ(h.undoCards.size(), 1u) << name;
        EXPECT_TRUE(h.clipboard.empty()) << name;
        EXPECT_EQ(h.activity("draft-acme-")->phrase,
                  "reply to Acme Labs ready \u2014 inserted into Text Editor")
            << name;
        // The two recorded at the start plus this reply, counted once although the flow ran twice.
        if (wired) EXPECT_EQ(gate.graduation(ActionLane::insert()).successes, 3) << name;
      } else {
        EXPECT_EQ(h.field->text, "Dear Ana,") << name;
        EXPECT_TRUE(h.undoCards.empty()) << name;
        // One copy in all: the waiting run must not have put the text on the clipboard already.
        EXPECT_EQ(h.clipboard, std::vector<std::string>{" Hi Ana"}) << name;
        EXPECT_EQ(h.noticeTexts(), std::vector<std::string>{ReplyInsertion::copiedInsteadNotice(
                                       "Acme Labs", *h.target)})
            << name;
        EXPECT_EQ(h.activity("draft-acme-")->phrase,
                  "reply to Acme Labs ready \u2014 copied to clipboard")
            << name;
      }
    }
  }
}

// The undo's BackSpace waits on the prompt as well, then runs again: removed on a yes; on a
// no the field keeps the reply and the operator reads how to take it out.
TEST_F(ReplyInsertionTest, TheUndoWaitsForTheKeysPrompt) {
  for (const bool allowed : {true, false}) {
    test::DraftingWorkspace w2;
    test::RecordingHost h{w2.workspace};
    DraftingFlows f{h, w2.workspace};
    h.field->text = "Dear Ana,";
    f.insertion.insertReply(" Hi Ana", "acme", "Acme Labs", h.target, {}, std::nullopt, false);
    ASSERT_EQ(h.undoCards.size(), 1u) << allowed;
    h.notices.clear();
    // Raised only after the reply is in the field, so the prompt meets the undo and not the
    // insert.
    h.promptForKeys();
    h.undoCards[0].onUndo();
    EXPECT_EQ(h.field->text, "Dear Ana, Hi Ana") << allowed;
    EXPECT_TRUE(h.notices.empty()) << allowed;
    // The activity has begun and not ended, which is all the operator can see of the undo while
    // the prompt is open.
    EXPECT_EQ(h.activity("undo-insert-acme-")->state, HandActivity::State::began) << allowed;
    ASSERT_EQ(h.keyWaiters.size(), 1u) << allowed;
    h.answerKeys(allowed);
    EXPECT_EQ(h.field->text, allowed ? "Dear Ana," : "Dear Ana, Hi Ana") << allowed;
    // Compares the whole list, so a notice shown during the wait would fail this too. The no ends
    // in the "Couldn't remove it" text, as noKeyPath is treated as a failure and not as a refusal.
    EXPECT_EQ(h.noticeTexts(),
              std::vector<std::string>{allowed ? "Removed \u2014 the field is back how it was."
                                               : "Couldn\u2019t remove it \u2014 use Ctrl+Z in "
                                                 "Text Editor."})
        << allowed;
    // One activity from began to its end, whatever the wait.
    std::set<std::string> ids;
    for (const auto& a : h.feed.history())
      if (a.id.starts_with("undo-insert-")) ids.insert(a.id);
    // The set drops repeats of one ID, so the updates of a single activity count as one; a second
    // run that made its own ID would give two.
    EXPECT_EQ(ids.size(), 1u) << allowed;
  }
}

}  // namespace
}  // namespace lumo
