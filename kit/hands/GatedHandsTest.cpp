/*
 * Runs scripts through GatedHands against a temporary workspace, a scripted text field and a fixed
 * clock, then reads back what reached disk. Each test calls performHand and compares three
 * results: the returned outcome, the usage ledger's lines and the saved lane trust. The ledger and
 * trust are opened through fresh objects on the same root, so the checks cover what was persisted
 * and not what the gate holds in memory.
 */
#include "kit/hands/GatedHands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/base/Files.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/hands/InserterHand.hpp"
#include "kit/hands/test/ScriptedField.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

// A constant time lets the ledger's ts be compared with an exact string.
struct FixedClock final : Clock {
  TimePoint now() const override { return *parseIso("2026-07-05T09:00:00Z"); }
};

class GatedHandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new id per test keeps one test's ledger and trust file out of another's, which the
    // whole-ledger comparisons rely on.
    root_ = std::filesystem::temp_directory_path() / ("lumo-gated-" + newUuid());
    defaults_ = std::make_shared<InMemoryDefaults>();
    field_ = std::make_shared<test::ScriptedField>();
    field_->text = "";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Each call builds a new GatedHands over the same root and defaults, so a second call in one
  // test stands for a relaunch. The one scripted field fills both constructor parameters of the
  // inserter.
  std::unique_ptr<GatedHands> hands() {
    auto made = std::make_unique<GatedHands>(Workspace(root_), *defaults_, clock_);
    made->registry().registerHand(std::make_shared<InserterHand>(field_, field_));
    return made;
  }
  ActionScript insert() const {
    return InserterHand::describe(
        "Thanks", {"org.gnome.Evolution", "Evolution", "Re: x", std::nullopt, std::nullopt},
        "acme");
  }
  std::vector<std::string> details() const {
    std::vector<std::string> out;
    for (const auto& e : UsageLedger(Workspace(root_)).all())
      out.push_back(e.kind + " " + e.detail);
    return out;
  }
  // Must match the path the store writes to: the checks that the file is absent would also pass on
  // a wrong path.
  std::filesystem::path trustFile() const { return root_ / "agent" / "hands-gate-state.json"; }

  std::filesystem::path root_;
  std::shared_ptr<InMemoryDefaults> defaults_;
  std::shared_ptr<test::ScriptedField> field_;
  FixedClock clock_;
};

TEST_F(GatedHandsTest, RecordsEveryAttemptAndSavesChangedTrust) {
  auto gated = hands();
  // Unconfirmed with no successes yet, the insert is refused, but the attempt still gets a ledger
  // line with grad=0->0. "Thanks" gives the 6 in the reason.
  EXPECT_EQ(gated->performHand(insert(), false),
            HandOutcome::blocked(
                "“Insert 6 chars into Evolution” — confirm once (lane not yet graduated)"));
  EXPECT_FALSE(std::filesystem::exists(trustFile()));
  EXPECT_EQ(gated->performHand(insert(), true), HandOutcome::done());
  EXPECT_EQ(GateStateStore(Workspace(root_)).load(),
            (LaneMap{{ActionLane::insert(), LaneGraduation{1}}}));
  EXPECT_EQ(details(),
            (std::vector<std::string>{"gate_decision lane=insert tier=t1 decision=needsConfirm "
                                      "outcome=blocked grad=0->0",
                                      "gate_decision lane=insert tier=t1 decision=autoProceed "
                                      "outcome=done grad=0->1"}));
  const auto events = UsageLedger(Workspace(root_)).all();
  EXPECT_EQ(events[0].space, "acme");
  EXPECT_EQ(events[0].ts, "2026-07-05T09:00:00Z");
}

TEST_F(GatedHandsTest, GraduatesAcrossLaunchesAndResetsOnFailure) {
  // Seeded before hands() is called, so the new instance starts from two successes.
  GateStateStore(Workspace(root_)).save({{ActionLane::insert(), {2}}});
  {
    auto gated = hands();
    field_->onInsert = [](const std::string&, test::ScriptedField&) {
      return InsertOutcome::inserted(6);  // claims success, types nothing
    };
    // The field reports 6 characters but its text stays empty, so the read-back fails. Even a
    // confirmed run then drops the count from 2 to 0.
    EXPECT_TRUE(gated->performHand(insert(), true).is<HandOutcome::Failed>());
    EXPECT_EQ(GateStateStore(Workspace(root_)).load().at(ActionLane::insert()).successes, 0);
  }
  field_->onInsert = nullptr;
  GateStateStore(Workspace(root_)).save({{ActionLane::insert(), {3}}});
  auto gated = hands();  // a new launch reads the graduated lane
  // Three saved successes are enough here to proceed without confirmation, and this run makes it
  // four.
  EXPECT_EQ(gated->performHand(insert(), false), HandOutcome::done());
  EXPECT_NE(readFile(trustFile())->find("4"), std::string::npos);  // saved as the gate holds it
  EXPECT_EQ(details().back(),
            "gate_decision lane=insert tier=t1 decision=autoProceed outcome=done grad=3->4");
}

TEST_F(GatedHandsTest, UnchangedTrustWritesNoFile) {
  auto gated = hands();
  // Lane, tier and steps change together, so the script is a consistent t0 draft. The fixture
  // registers no hand for that lane: the decision is autoProceed, yet the outcome is blocked and
  // trust stays 0->0.
  ActionScript draft = insert();
  draft.lane = ActionLane::drafter();
  draft.tier = ActionTier::t0;
  draft.steps = {ActionStep::ProduceDraft{6}};
  gated->performHand(draft, false);
  EXPECT_EQ(details(),
            (std::vector<std::string>{"gate_decision lane=drafter tier=t0 decision=autoProceed "
                                      "outcome=blocked grad=0->0"}));
  EXPECT_FALSE(std::filesystem::exists(trustFile()));
}

TEST_F(GatedHandsTest, WiringIsOffOnlyForAnExplicitFalse) {
  auto gated = hands();
  EXPECT_TRUE(gated->gateWiringEnabled());
  // A value that is not a boolean counts as on, even when its text reads like a refusal.
  defaults_->set("lumo.hands.gateWiring", "no");
  EXPECT_TRUE(gated->gateWiringEnabled());
  defaults_->set("lumo.hands.gateWiring", true);
  EXPECT_TRUE(gated->gateWiringEnabled());
  defaults_->set("lumo.hands.gateWiring", false);
  EXPECT_FALSE(gated->gateWiringEnabled());
  gated->logGateBypassed(ActionLane::insert(), "acme");
  // The space is optional for a bypass line, and neither line carries a tier or grad.
  gated->logGateBypassed(ActionLane::sheetWriter(), std::nullopt);
  EXPECT_EQ(details(), (std::vector<std::string>{
                           "gate_bypassed lane=insert (lumo.hands.gateWiring off)",
                           "gate_bypassed lane=sheetwriter (lumo.hands.gateWiring off)"}));
}

}  // namespace
}  // namespace lumo
