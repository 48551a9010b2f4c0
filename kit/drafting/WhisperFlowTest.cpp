#include "kit/drafting/WhisperFlow.hpp"

#include <gtest/gtest.h>

#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

using test::owed;

class WhisperFlowTest : public ::testing::Test {
 protected:
  WhisperFlowTest() {
    w.space("acme", "Acme Labs");
    w.space("fresh", "Fresh Co");
    w.memory("acme", {"- 2025-07-04: you owe: quote draft half done"});
  }
  SwapPayload swap(const std::string& space) const {
    return SwapComposer{w.workspace, w.store}.assemble(space, 6, "2025-07-05");
  }

  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
};

TEST_F(WhisperFlowTest, ShowsSixSecondsOrganicallyAndThirtyWhenReopened) {
  w.add("acme", {owed("reply to Ana about the renewal quote", "2025-06-01")});
  SpaceSignals s;
  s.spaceID = "acme";
  s.people = {"Ana"};
  SignalsStore(w.workspace).save(s);
  test::HostedModel model;
  model.reply("Hi Ana, the renewal quote is coming.");
  host.provider = model.provider();

  flows.whisper.presentWhisper(swap("acme"), 0.8, false);
  ASSERT_EQ(host.whispers.size(), 1u);
  EXPECT_FALSE(host.whispers[0].summoned);
  EXPECT_EQ(host.whispers[0].footnote, "\u21b3 You owe a reply here \u2014 Lumo can help");
  EXPECT_EQ(host.whispers[0].ctaTitle, "Draft reply \u21a9");
  EXPECT_EQ(host.runner.pendingBackground(), 1u) << "a draft button prewarms its space";
  EXPECT_EQ(flows.whisper.menuTitle(), "Reopen last whisper \u2014 Acme Labs");

  // An empty whisper shows nothing and keeps the recall.
  flows.whisper.presentWhisper(swap("fresh"), 0.9, false);
  EXPECT_EQ(host.whispers.size(), 1u);

  flows.whisper.reopenLastWhisper();
  ASSERT_EQ(host.whispers.size(), 2u);
  EXPECT_TRUE(host.whispers[1].summoned);
  EXPECT_EQ(host.whispers[1].space, "acme");
  EXPECT_EQ(host.whispers[1].confidence, 0.8);

  host.isBlinded = true;
  EXPECT_FALSE(flows.whisper.menuTitle()) << "the menu row hides while blinded";
}

TEST_F(WhisperFlowTest, TheButtonActsOnTheOwedItem) {
  w.add("acme", {owed("reply to Ana about the renewal quote", "2025-08-01")});
  SpaceSignals s;
  s.spaceID = "acme";
  s.people = {"Ana"};
  SignalsStore(w.workspace).save(s);
  host.cache["acme"] = "Following up on the renewal quote.";
  flows.whisper.presentWhisper(swap("acme"), 0.8, false);
  ASSERT_EQ(host.whispers.size(), 1u);
  EXPECT_FALSE(host.whispers[0].footnote) << "not overdue: no footnote";
  host.whispers[0].onCTA();
  EXPECT_EQ(host.hides, 1);
  EXPECT_EQ(host.field->text, "Following up on the renewal quote.") << "drafted and typed";
}

TEST_F(WhisperFlowTest, ALeftOffOnlyWhisperOpensTheDayCard) {
  flows.whisper.presentWhisper(swap("acme"), 0.7, false);
  ASSERT_EQ(host.whispers.size(), 1u);
  EXPECT_EQ(host.whispers[0].ctaTitle, "Show me \u21a9");
  EXPECT_EQ(host.runner.pendingBackground(), 0u) << "no draft button, no prewarm";
  host.whispers[0].onCTA();
  ASSERT_EQ(host.days.size(), 1u);
  EXPECT_EQ(host.days[0].seconds, 90);
  EXPECT_FALSE(host.days[0].focus);
  EXPECT_TRUE(host.days[0].summoned);

  host.isBlinded = true;
  host.whispers[0].onCTA();
  EXPECT_EQ(host.days.size(), 1u) << "nothing while blinded";
}

TEST_F(WhisperFlowTest, ADraftWithNobodyToWriteToReopensTheContextInstead) {
  flows.whisper.fireWhisperAction(WhisperAction::draft("acme"), owed("tidy the release checklist"));
  EXPECT_FALSE(host.activity("draft-acme-"));
  EXPECT_EQ(host.days.size(), 1u) << "nothing to reopen: the evidence";
}

}  // namespace
}  // namespace lumo
