/*
 * Tests how the registry takes a script through the gate to a hand, how the trust file is written
 * and read back, and the small wiring rules. A script goes into perform with a gate, a click flag
 * and sometimes a token, and the outcome that comes back also moves the lane's success count held
 * in that gate. The store tests take such counts to disk and back, each under a temporary path of
 * its own.
 */
#include "kit/hands/HandRegistry.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/base/Files.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/hands/GateStateStore.hpp"
#include "kit/hands/HandWiring.hpp"

namespace lumo {
namespace {

// A hand that answers with a fixed end and counts its writes.
class FixedHand final : public Hand {
 public:
  FixedHand(
      ActionLane lane, std::function<void()> onWrite = [] {}, bool verifies = true)
      : lane_(std::move(lane)), onWrite_(std::move(onWrite)), verifies_(verifies) {}
  int writes = 0;
  ActionLane lane() const override { return lane_; }
  HandPreview preview(const ActionScript& s) const override { return {s.summary, "", s.tier}; }
  WorldSnapshot snapshot(const ActionScript&) override { return {}; }
  void write(const ActionScript&, const GateApproval&) override {
    // The count goes up before the callback runs, so a write that throws still counts as one that
    // was reached.
    ++writes;
    onWrite_();
  }
  bool verify(const ActionScript&, const WorldSnapshot&) override { return verifies_; }

 private:
  ActionLane lane_;
  std::function<void()> onWrite_;
  bool verifies_;
};

// The step and the payload agree: InsertText{2} stands for the two characters of "hi". Tests that
// need another tier or lane change only that part.
ActionScript insertScript(ActionTier tier = ActionTier::t1) {
  return {ActionLane::insert(),
          tier,
          "Insert 2 chars into Mail",
          {},
          {ActionStep::InsertText{2}},
          true,
          "hi"};
}

TEST(HandRegistryRoutes, EachLaneToItsOwnHand) {
  HandRegistry registry;
  auto first = std::make_shared<FixedHand>(ActionLane::insert());
  auto second = std::make_shared<FixedHand>(ActionLane::insert());
  auto drafter = std::make_shared<FixedHand>(ActionLane::drafter());
  registry.registerHand(first);
  registry.registerHand(drafter);
  // A second hand for the same lane replaces the first, so three registrations leave two lanes.
  registry.registerHand(second);
  EXPECT_EQ(registry.hand(ActionLane::insert()), second);
  EXPECT_EQ(registry.hand(insertScript()), second);
  EXPECT_EQ(registry.hand(ActionLane::drafter()), drafter);
  EXPECT_EQ(registry.hand(ActionLane::sheetWriter()), nullptr);
  EXPECT_EQ(registry.lanes().size(), 2u);

  ActionGate gate;
  ActionScript sheet = insertScript();
  sheet.lane = ActionLane::sheetWriter();
  // The click gets this t1 script past the gate, so the block comes from the missing hand. Nothing
  // ran, and the lane's count stays at 0.
  EXPECT_EQ(registry.perform(sheet, gate, true),
            HandOutcome::blocked("no hand registered for lane sheetwriter"));
  EXPECT_EQ(gate.graduation(ActionLane::sheetWriter()).successes, 0);
}

TEST(HandRegistryPerform, GateDecidesAndRecordsTrust) {
  HandRegistry registry;
  // The callback captures this flag by reference, so one registered hand can be made to fail and
  // then recover partway through the test.
  bool fail = false;
  auto hand = std::make_shared<FixedHand>(ActionLane::insert(), [&] {
    if (fail) throw Error("boom");
  });
  registry.registerHand(hand);
  ActionGate gate;

  EXPECT_EQ(
      registry.perform(insertScript(), gate, false),
      HandOutcome::blocked("“Insert 2 chars into Mail” — confirm once (lane not yet graduated)"));
  ActionScript t3 = insertScript(ActionTier::t3);
  const std::string needsToken =
      "T3 action “Insert 2 chars into Mail” requires the explicit confirm token";
  // On t3 a click does not replace the token, and a string the gate does not accept gets the same
  // reason as no string.
  EXPECT_EQ(registry.perform(t3, gate, true), HandOutcome::blocked(needsToken));
  EXPECT_EQ(registry.perform(t3, gate, true, "zebu-w7-pledged-sigil"),
            HandOutcome::blocked(needsToken));
  // The three refusals above must all come before the hand's write.
  EXPECT_EQ(hand->writes, 0);

  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(registry.perform(insertScript(), gate, true), HandOutcome::done());
  // Three clicked successes have graduated the lane, so the same script now runs without a click.
  // Its success takes the count to 4: in memory the count is not capped at 3.
  EXPECT_EQ(registry.perform(insertScript(), gate, false), HandOutcome::done());
  EXPECT_EQ(gate.graduation(ActionLane::insert()).successes, 4);

  fail = true;
  EXPECT_TRUE(registry.perform(insertScript(), gate, true).is<HandOutcome::Failed>());
  // One failure takes the count from 4 to 0, not back by one step.
  EXPECT_EQ(gate.graduation(ActionLane::insert()).successes, 0);

  fail = false;
  registry.perform(insertScript(ActionTier::t0), gate, false);
  // A t0 run leaves the count at 0, so work that needs no click cannot earn trust for the lane.
  EXPECT_EQ(gate.graduation(ActionLane::insert()).successes, 0);
}

class GateStateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only a unique path is chosen here. The fixture creates no folder or file, so a first load
    // meets a missing file.
    root_ = std::filesystem::temp_directory_path() / ("lumo-gate-" + newUuid());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(GateStateStoreTest, SavesAndReloadsClamped) {
  const Workspace workspace(root_);
  const GateStateStore store(workspace);
  EXPECT_EQ(store.url(), root_ / "agent" / "hands-gate-state.json");
  EXPECT_TRUE(store.load().empty());
  store.save({{ActionLane::insert(), {4}}, {ActionLane::sheetWriter(), {1}}});
  EXPECT_NE(readFile(store.url())->find("\"successes\""), std::string::npos);
  const ActionGate gate(store.load());
  EXPECT_TRUE(gate.isGraduated(ActionLane::insert()));
  // The saved 4 comes back as 3, the count that graduates a lane, while the saved 1 stays below
  // it.
  EXPECT_EQ(gate.graduation(ActionLane::insert()).successes, 3);
  EXPECT_FALSE(gate.isGraduated(ActionLane::sheetWriter()));
}

TEST_F(GateStateStoreTest, ReadsOddFiles) {
  struct Case {
    std::string text;
    LaneMap lanes;
  };
  const ActionLane insert = ActionLane::insert();
  // A count must be a whole number that fits: 7.0 and 1e2 are accepted, but 3.5, true, "3" and
  // 2^64-1 are not. Accepted counts are clamped to 0 through 3, so -5 loads as 0 and 9999 as 3.
  // One bad lane empties the whole result, which is why insert's valid 2 is lost beside the bad
  // executor entry.
  const std::vector<Case> cases = {
      {"", {}},
      {"not json", {}},
      {"[]", {}},
      {R"({"insert":{}})", {}},
      {R"({"insert":{"successes":"3"}})", {}},
      {R"({"insert":{"successes":3.5}})", {}},
      {R"({"insert":{"successes":true}})", {}},
      {R"({"insert":{"successes":18446744073709551615}})", {}},
      {R"({"insert":{"successes":2},"executor":{"successes":"x"}})", {}},
      {R"({"insert":{"successes":1e2}})", {{insert, {3}}}},
      {R"({"insert":{"successes":7.0}})", {{insert, {3}}}},
      {R"({"insert":{"successes":-5}})", {{insert, {0}}}},
      {R"({"insert":{"successes":9999,"note":"x"}})", {{insert, {3}}}},
      {R"({"insert":{"successes":2}})", {{insert, {2}}}},
  };
  const GateStateStore store(root_ / "state.json");
  for (const auto& c : cases) {
    writeFileAtomically(store.url(), c.text);
    EXPECT_EQ(store.load(), c.lanes) << c.text;
  }
}

TEST_F(GateStateStoreTest, SetsAsideWhatItCannotReadAndSurvivesBadFolders) {
  const GateStateStore store(root_ / "agent" / "hands-gate-state.json");
  writeFileAtomically(store.url(), "{broken");
  store.save({{ActionLane::insert(), {1}}});
  EXPECT_EQ(store.load(), (LaneMap{{ActionLane::insert(), {1}}}));
  int setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "agent")) {
    // The bool adds 0 or 1. The live file lacks the ".corrupt-" suffix and is not counted, so
    // exactly one match means the broken text was kept beside the new file.
    setAside += entry.path().filename().string().starts_with("hands-gate-state.json.corrupt-");
  }
  EXPECT_EQ(setAside, 1);

  const GateStateStore folder(root_ / "folder");
  // The store's own path is a directory here, so there is no file to read or replace; load must
  // give an empty map and save must not throw.
  std::filesystem::create_directories(folder.url());
  EXPECT_TRUE(folder.load().empty());
  folder.save({{ActionLane::insert(), {1}}});  // swallowed
  writeFileAtomically(root_ / "file", "x");
  // The parent of this path is a regular file, so the folder the store needs cannot exist.
  const GateStateStore underFile(root_ / "file" / "hands-gate-state.json");
  underFile.save({{ActionLane::insert(), {1}}});  // swallowed
  EXPECT_TRUE(underFile.load().empty());
}

TEST(HandWiringRules, SwitchConfirmationLandingAndLabels) {
  EXPECT_TRUE(HandWiring::gateWiringEnabled(std::nullopt));
  EXPECT_TRUE(HandWiring::gateWiringEnabled(true));
  EXPECT_FALSE(HandWiring::gateWiringEnabled(false));
  EXPECT_TRUE(HandWiring::userConfirmed(true));
  EXPECT_FALSE(HandWiring::userConfirmed(false));
  EXPECT_TRUE(HandWiring::landed(HandOutcome::done()));
  EXPECT_FALSE(HandWiring::landed(HandOutcome::produced(3)));
  EXPECT_FALSE(HandWiring::landed(HandOutcome::blocked("x")));
  EXPECT_FALSE(HandWiring::landed(HandOutcome::failed("x")));
  // The label names the kind of decision only; the reason "r" does not appear in it.
  EXPECT_EQ(HandWiring::decisionLabel(ActionLane::insert(), ActionTier::t1,
                                      {GateDecision::NeedsConfirm{"r"}}),
            "lane=insert tier=t1 decision=needsConfirm");
  EXPECT_EQ(HandWiring::outcomeName(HandOutcome::produced(1)), "produced");
}

}  // namespace
}  // namespace lumo
