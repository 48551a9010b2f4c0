// The follow-up flow as a row's act verb runs it, against a recording host, the real gate
// and a scripted model server on 127.0.0.1.
#include "kit/drafting/FollowUpFlow.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

using test::owed;

// Holds no amount, link or date, so the gate has nothing to flag and the text is typed without a
// card.
constexpr const char* kClean = "Following up on the renewal quote.";
// Holds a link and an amount that the fixture's single commitment does not mention, so both are
// flagged while suppression is on.
constexpr const char* kFlagged = "The renewal quote is at https://pay.example.net/x for $9,999.";

// One space with one commitment owed to Ana, and a brief item that points at it. The host starts
// with no provider, so a test that wants a compose has to set one; background work waits until the
// test runs it.
class FollowUpFlowTest : public ::testing::Test {
 protected:
  FollowUpFlowTest() {
    w.space("acme", "Acme Labs");
    w.add("acme", {owed("send the renewal quote to Ana", "2025-06-01")});
    item.space = "acme";
    item.description = "send the renewal quote to Ana";
    item.company = "Acme Labs";
  }
  // Opens the ledger anew on each call, so events written since the last call are counted.
  std::vector<std::string> usageKinds() const {
    std::vector<std::string> kinds;
    for (const auto& e : UsageLedger(w.workspace).all()) kinds.push_back(e.kind);
    return kinds;
  }
  int count(const std::string& kind) const {
    const auto k = usageKinds();
    return static_cast<int>(std::count(k.begin(), k.end(), kind));
  }

  // Declaration order matters: the host is built from the workspace, and the flows from both.
  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
  BriefItem item;
};

TEST_F(FollowUpFlowTest, ACachedCleanDraftTypesAtOnceWithoutTheModel) {
  // No provider is set in this test, so it also shows that the cache is consulted before the
  // provider.
  host.cache["acme"] = kClean;
  // Text already in the field must survive: the draft is added after it.
  host.field->text = "Hi Ana,\n";
  flows.followUp.draftFollowUp(item);

  EXPECT_EQ(host.runner.pendingBackground(), 0u) << "no compose on the cached path";
  EXPECT_EQ(host.field->text, std::string("Hi Ana,\n") + kClean);
  ASSERT_EQ(host.undoCards.size(), 1u);
  EXPECT_EQ(host.undoCards[0].message,
            "\u2713 Lumo typed your reply to Acme Labs into Text Editor\nReview it and send "
            "\u2014 nothing left this computer.");
  // The short display time, for a reply with nothing to warn about; the cards that carry a warning
  // stay 14 seconds.
  EXPECT_EQ(host.undoCards[0].seconds, 9);
  EXPECT_TRUE(host.notices.empty()) << "no \"Writing your reply\" notice";
  for (const auto& s : host.scripts) EXPECT_EQ(s.lane, ActionLane::insert()) << "no drafter hand";
  EXPECT_EQ(count("draft_insert"), 1);
  const auto a = host.activity("draft-acme-");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->state, HandActivity::State::succeeded);
  EXPECT_EQ(a->phrase, "reply to Acme Labs ready \u2014 inserted into Text Editor");
  EXPECT_EQ(host.cache.count("acme"), 1u) << "typing keeps the prepared draft";
}

TEST_F(FollowUpFlowTest, OfflineFailsVisiblyAndALaterComposeClearsTheBadge) {
  // With no provider this fails at once, and the "Writing" notice has already gone out by then,
  // which is why two notices are expected.
  flows.followUp.draftFollowUp(item);
  EXPECT_TRUE(host.eyeError());
  EXPECT_EQ(host.noticeTexts(),
            (std::vector<std::string>{
                "Writing your reply to Acme Labs\u2026",
                "Lumo's brain is offline\nSet the API key in Settings, then try again."}));
  EXPECT_EQ(host.notices[1].seconds, 8);
  const auto a = host.activity("draft-acme-");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->state, HandActivity::State::failed);
  EXPECT_EQ(a->reason, "Lumo's brain is offline \u2014 set the API key in Settings");

  test::HostedModel model;
  model.reply(kClean);
  host.provider = model.provider();
  flows.followUp.draftFollowUp(item);
  // The click only queues the compose, so the count can be seen at 1 before runAll delivers the
  // result and brings it back to 0.
  EXPECT_EQ(host.draftInFlight, 1);
  host.runner.runAll();
  EXPECT_EQ(host.draftInFlight, 0);
  EXPECT_FALSE(host.eyeError());
  EXPECT_EQ(host.cache["acme"], kClean);
  EXPECT_EQ(host.field->text, kClean);
  // One request for two clicks: the offline attempt never got as far as a model.
  EXPECT_EQ(model.requestCount(), 1u);
  EXPECT_EQ(count("gate_decision"), 2) << "the drafter hand, then the inserter hand";
}

// No model answered: the fixed local text is typed as a template, said to be one, kept out
// of the prepared drafts and not counted as a reply written.
TEST_F(FollowUpFlowTest, ATemplateIsSaidToBeOneAndCountsForNothing) {
  test::HostedModel model;
  // The provider exists but its model fails, which is a different path from having no provider: a
  // proposal still comes back, marked degraded.
  model.fail();
  host.provider = model.provider();
  flows.followUp.draftFollowUp(item);
  host.runner.runAll();
  ASSERT_EQ(host.undoCards.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix
  // without fixing the rest of the message.
  EXPECT_EQ(host.undoCards[0].message.rfind("Lumo typed a template reply to Acme Labs into ", 0),
            0u)
      << host.undoCards[0].message;
  EXPECT_NE(host.undoCards[0].message.find("No model answered"), std::string::npos);
  EXPECT_FALSE(host.field->text.value_or("").empty()) << "the template is still typed";
  EXPECT_EQ(count("draft_insert"), 0);
  EXPECT_TRUE(host.cache.empty());
  EXPECT_EQ(host.activity("draft-acme-")->phrase,
            "template reply to Acme Labs ready \u2014 inserted into Text Editor");
}

TEST_F(FollowUpFlowTest, NothingOwedSaysSoAndLeavesTheCache) {
  // A space with no commitments, so compose has nothing to write about and returns no proposal.
  w.space("quiet", "Quiet Co");
  test::HostedModel model;
  host.provider = model.provider();
  item.space = "quiet";
  item.company = "Quiet Co";
  flows.followUp.draftFollowUp(item);
  host.runner.runAll();
  EXPECT_EQ(host.notices.back().text,
            "Nothing to draft for Quiet Co yet.\nNo open reply Lumo can write here.");
  EXPECT_EQ(host.notices.back().seconds, 6);
  EXPECT_EQ(host.activity("draft-quiet-")->reason,
            "No open reply Lumo can write here for Quiet Co");
  EXPECT_TRUE(host.cache.empty());
  // The empty result is reached without spending a model call.
  EXPECT_EQ(model.requestCount(), 0u);
}

TEST_F(FollowUpFlowTest, AFlaggedDraftWaitsForReviewAndTheEditIsFlaggedAgain) {
  host.cache["acme"] = kFlagged;
  flows.followUp.draftFollowUp(item);
  ASSERT_EQ(host.reviews.size(), 1u);
  // The field's text is an optional: unset means that nothing was ever typed, which differs from
  // an empty string.
  EXPECT_FALSE(host.field->text) << "nothing typed before the click";
  EXPECT_EQ(host.reviews[0].seconds, 90);
  EXPECT_FALSE(host.reviews[0].flags.empty());
  // The activity already reads as ready while the card waits, since it is closed when the card
  // goes up.
  EXPECT_EQ(host.activity("draft-acme-")->phrase,
            "reply to Acme Labs ready \u2014 check the flagged bits before it types");

  // The operator removes the link but keeps the amount: only the amount is warned about.
  host.reviews[0].onType("The renewal quote is $9,999.");
  host.reviews[0].onType("typed twice");  // a second answer does nothing
  // One hide shows that the second answer stopped before it reached the island.
  EXPECT_EQ(host.hides, 1);
  EXPECT_EQ(host.field->text, "The renewal quote is $9,999.");
  ASSERT_EQ(host.undoCards.size(), 1u);
  // The warning comes from the edited text: the amount is still there, so it is named, and the
  // removed link is not.
  EXPECT_NE(host.undoCards[0].message.find("couldn't confirm: $9,999"), std::string::npos);
  EXPECT_EQ(host.undoCards[0].message.find("pay.example"), std::string::npos);
  EXPECT_EQ(host.undoCards[0].seconds, 14);
}

TEST_F(FollowUpFlowTest, CancelAndAnEmptiedEditTypeNothingAndKeepTheDraft) {
  // Both ways of holding a draft run against the same host, so the reviews and notices are cleared
  // on each pass to keep the exact comparisons below valid.
  for (const bool cancel : {true, false}) {
    host.reviews.clear();
    host.notices.clear();
    host.cache["acme"] = kFlagged;
    flows.followUp.draftFollowUp(item);
    ASSERT_EQ(host.reviews.size(), 1u);
    if (cancel)
      host.reviews[0].onCancel();
    else
      host.reviews[0].onType("  \n ");
    host.reviews[0].onCancel();  // late second answer
    // Exactly one notice: had the late cancel been accepted, a second "Held" line would be listed.
    EXPECT_EQ(host.noticeTexts(),
              (std::vector<std::string>{
                  "Held Acme Labs's draft \u2014 nothing typed. Summon Lumo to try again."}));
    EXPECT_EQ(host.notices[0].seconds, 5);
    EXPECT_FALSE(host.field->text);
    EXPECT_TRUE(host.clipboard.empty());
    // Holding the draft must not use it up, so the next try finds it again.
    EXPECT_EQ(host.cache["acme"], kFlagged);
  }
}

TEST_F(FollowUpFlowTest, ARefusedReviewCardTypesAtOnceWithItsWarning) {
  host.cache["acme"] = kFlagged;
  // Makes the recording host refuse the review card, which sends the flow down its type-at-once
  // fallback.
  host.islandBusy = true;
  flows.followUp.draftFollowUp(item);
  EXPECT_TRUE(host.reviews.empty());
  EXPECT_EQ(host.field->text, kFlagged);
  EXPECT_TRUE(host.undoCards.empty()) << "a higher card hides the undo card and its notice";
  EXPECT_EQ(count("draft_insert"), 1) << "the insert and its usage event stand";
}

TEST_F(FollowUpFlowTest, BlindedMidComposeTypesAndCopiesNothing) {
  test::HostedModel model;
  model.reply(kClean);
  host.provider = model.provider();
  flows.followUp.draftFollowUp(item);
  // Runs the compose but leaves its result undelivered, so blinding falls exactly between the
  // model's answer and the callback.
  host.runner.runBackground();
  host.isBlinded = true;
  host.runner.runAll();
  EXPECT_FALSE(host.field->text);
  EXPECT_TRUE(host.clipboard.empty());
  EXPECT_TRUE(host.reviews.empty());
  const auto a = host.activity("draft-acme-");
  EXPECT_EQ(a->state, HandActivity::State::failed);
  EXPECT_EQ(a->reason, "Lumo is blinded");
  // A blinded result still has to lower the count, or the host would show a draft in flight for
  // good.
  EXPECT_EQ(host.draftInFlight, 0);

  // Blinded at the click: nothing at all.
  const auto events = host.feed.history().size();
  flows.followUp.draftFollowUp(item);
  flows.actions.actOnBrief(item);
  EXPECT_EQ(host.feed.history().size(), events);
  EXPECT_EQ(host.runner.pendingBackground(), 0u);
}

TEST_F(FollowUpFlowTest, LiveSuppressionOffTypesDirectlyAndSaysTheCheckWasOff) {
  // The draft is the same one that waits for review in the tests above; with suppression off it
  // yields no flags and goes straight to the field.
  host.suppress = false;
  host.cache["acme"] = kFlagged;
  flows.followUp.draftFollowUp(item);
  EXPECT_TRUE(host.reviews.empty());
  ASSERT_EQ(host.undoCards.size(), 1u);
  // Checked at the end of the message, so the rest of the wording can change without breaking this
  // test.
  EXPECT_TRUE(host.undoCards[0].message.ends_with(
      "\n\u00b7 grounding check off \u2014 Lumo didn't verify the specifics"));
  EXPECT_EQ(host.undoCards[0].seconds, 14);
}

TEST_F(FollowUpFlowTest, PrewarmComposesEachSpaceOnceAndNeverWithoutAProvider) {
  // The same space three times, so a missing duplicate check would show as extra work or extra
  // requests.
  flows.prep.prewarmDrafts({"acme", "acme", "acme"});
  EXPECT_EQ(host.runner.pendingBackground(), 0u) << "no provider: nothing";

  test::HostedModel model;
  model.reply(kClean);
  host.provider = model.provider();
  flows.prep.prewarmDrafts({"acme", "acme", "acme"});
  host.runner.runAll();
  EXPECT_EQ(model.requestCount(), 1u);
  EXPECT_EQ(host.cache["acme"], kClean);
  // The provider is still set, so only the cached draft can explain why nothing is queued.
  flows.prep.prewarmDrafts({"acme"});
  EXPECT_EQ(host.runner.pendingBackground(), 0u) << "a prepared space is skipped";

  // Emptied first: with "acme" still prepared, the pass would skip it anyway and the blinded check
  // would go untested.
  host.cache.clear();
  host.isBlinded = true;
  flows.prep.pass({"acme"});
  EXPECT_EQ(host.runner.pendingBackground(), 0u) << "the loop skips its pass while blinded";
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST(ChaseWaiting, ChasesWhatAContactOwesAndTypesIt) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme Labs");
  // Stored as something the contact owes, with the same wording as the item's description below;
  // the chase finds its commitment by that exact text.
  w.add("acme", {test::owing("send us the signed contract", "2025-06-01")});
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
  BriefItem item;
  item.space = "acme";
  item.description = "send us the signed contract";
  item.company = "Acme Labs";
  // Set to make the item realistic; chaseWaiting tests the direction of the stored commitment, not
  // this one.
  item.direction = "they_owe";

  // No provider yet: the commitment is found, so the attempt gets past the lookup and fails as
  // offline.
  flows.followUp.chaseWaiting(item);
  EXPECT_EQ(host.notices.back().text,
            "Lumo's brain is offline\nSet the API key in Settings, then try again.");
  EXPECT_TRUE(host.eyeError());

  test::HostedModel model;
  model.reply("Hi, could you send the signed contract?");
  host.provider = model.provider();
  flows.followUp.chaseWaiting(item);
  // Read before runAll, while the compose is still queued, so the progress notice is the latest
  // one.
  EXPECT_EQ(host.notices.back().text, "Writing a chase to Acme Labs\u2026");
  host.runner.runAll();
  EXPECT_FALSE(host.eyeError());
  EXPECT_EQ(host.field->text, "Hi, could you send the signed contract?");
  EXPECT_TRUE(host.cache.empty()) << "a chase is never prepared";

  // No stored commitment has this text, so the chase ends at the lookup although a provider is now
  // set.
  item.description = "something nobody owes";
  host.notices.clear();
  flows.followUp.chaseWaiting(item);
  EXPECT_EQ(host.noticeTexts(), std::vector<std::string>{"Nothing to chase for Acme Labs yet."});
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST(DraftPrep, PreparesWithTheSpacesPeopleSoANamedRecipientGetsAMessage) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme Labs");
  w.add("acme", {test::owed("Ana is waiting on the pricing sheet")});
  SpaceSignals s;
  s.spaceID = "acme";
  s.people = {"Ana"};
  // The people must be on disk before the prewarm, which takes them from the space's saved
  // signals; with Ana among them, a commitment that names her is composed as a message.
  SignalsStore(w.workspace).save(s);
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
  test::HostedModel model;
  model.reply("Hi Ana, the pricing sheet is on its way.");
  host.provider = model.provider();
  flows.prep.prewarmDrafts({"acme"});
  host.runner.runAll();
  EXPECT_EQ(host.cache["acme"], "Hi Ana, the pricing sheet is on its way.")
      << "not the local \"Next: …\" note, which would be typed into a message";
}

// Prepared ahead, nobody watching: only a reply the model wrote is kept, never the template
// made when no model answered or its reply was refused.
TEST(DraftPrep, KeepsNoTemplate) {
  struct Case {
    const char* what;
    std::function<void(test::HostedModel&)> script;
  };
  // Two ways to end with a template: the model fails outright, or it answers and the drafter turns
  // the reply down.
  const std::vector<Case> cases = {
      {"no model answered", [](test::HostedModel& m) { m.fail(); }},
      {"the reply was filler", [](test::HostedModel& m) { m.reply("Just checking in. Best,"); }},
  };
  for (const auto& c : cases) {
    // Workspace, host and model are rebuilt for each case, so a draft kept by one cannot hide or
    // cause a failure in the next.
    test::DraftingWorkspace w;
    w.space("acme", "Acme Labs");
    w.add("acme", {test::owed("send the renewal quote to Ana")});
    test::RecordingHost host{w.workspace};
    DraftingFlows flows{host, w.workspace};
    test::HostedModel model;
    c.script(model);
    host.provider = model.provider();
    flows.prep.prewarmDrafts({"acme"});
    host.runner.runAll();
    // The indexing in the failure text would add an entry, but it is evaluated only when the check
    // has already failed.
    EXPECT_TRUE(host.cache.empty()) << c.what << ": " << host.cache["acme"];
  }
}

TEST(FollowUpFlow, TwoFollowUpsOfOneSpaceBothFinish) {
  test::DraftingWorkspace w;
  w.space("acme", "Acme Labs");
  w.add("acme", {test::owed("send the renewal quote to Ana")});
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
  test::HostedModel model;
  // Scripted replies are served in order, so each compose can be told apart by its text.
  model.reply("One.");
  model.reply("Two.");
  host.provider = model.provider();
  BriefItem item;
  item.space = "acme";
  item.description = "send the renewal quote to Ana";
  item.company = "Acme Labs";
  flows.followUp.draftFollowUp(item);
  // Pressed again before the first compose has run: the cache is still empty, so this queues a
  // second compose and does not reuse the first.
  flows.followUp.draftFollowUp(item);
  EXPECT_EQ(host.draftInFlight, 2);
  host.runner.runAll();
  EXPECT_EQ(host.draftInFlight, 0);
  // Both results are typed into the one field in order, the second after the first.
  EXPECT_EQ(host.field->text, "One.Two.");
  EXPECT_EQ(host.cache["acme"], "Two.") << "the later compose wins";
}

}  // namespace
}  // namespace lumo
