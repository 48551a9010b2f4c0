/*
 * Pins down the order in which Hand::run works and which outcome each stop gives. The approval is
 * compared with the script first, then come precheck, snapshot, write and verify, and the first of
 * these that objects or throws decides the result. A scripted double counts the operations it is
 * asked for, so each table row checks both the outcome and how far the run got.
 */
#include "kit/hands/Hand.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace lumo {
namespace {

// A hand whose every operation is scripted by the test and counted.
class ScriptedHand final : public Hand {
 public:
  // By default each operation succeeds, so a table row overrides only the one it wants to go
  // wrong.
  std::function<std::optional<std::string>()> onPrecheck = [] { return std::nullopt; };
  std::function<WorldSnapshot()> onSnapshot = [] { return WorldSnapshot::empty(); };
  std::function<void()> onWrite = [] {};
  std::function<bool()> onVerify = [] { return true; };
  int calls = 0;

  ActionLane lane() const override { return ActionLane::insert(); }
  HandPreview preview(const ActionScript& s) const override {
    return {s.summary, "", s.tier, s.reversible};
  }
  std::optional<std::string> precheck(const ActionScript&) const override {
    // precheck is const but has to be counted like the others. The cast is valid because the test
    // creates its hands as non-const objects.
    ++const_cast<ScriptedHand*>(this)->calls;
    return onPrecheck();
  }
  WorldSnapshot snapshot(const ActionScript&) override {
    ++calls;
    return onSnapshot();
  }
  void write(const ActionScript&, const GateApproval&) override {
    ++calls;
    onWrite();
  }
  bool verify(const ActionScript&, const WorldSnapshot&) override {
    ++calls;
    return onVerify();
  }
};

ActionScript typing(std::vector<ActionStep> steps = {ActionStep::InsertText{3}},
                    ActionTier tier = ActionTier::t1) {
  return {ActionLane::insert(), tier, "Type 3", {}, std::move(steps), true, "abc"};
}

TEST(HandRun, OutcomesFollowTheFirstStepThatDecides) {
  // Matches the lane and tier that typing() declares by default, so the rows that use it get past
  // the approval check.
  const GateApproval approval{ActionLane::insert(), ActionTier::t1};
  struct Case {
    std::string name;
    std::function<void(ScriptedHand&)> setup;
    ActionScript script;
    GateApproval approval;
    HandOutcome expected;
    // 0 means the approval was refused, 1 that precheck was reached, 2 snapshot, 3 write and 4
    // verify.
    int calls;  // hand operations reached
  };
  // Stops before the write are blocked, since nothing has changed yet. From the write on, an
  // ordinary exception or a failed verify gives failed, while a HandRefusal is still blocked and a
  // HandDeferral is deferred. After a good verify the first step picks the result:
  // ProduceDraft{120} gives produced(120) even with an InsertText behind it, and an empty step
  // list gives done.
  const std::vector<Case> cases = {
      {"another lane",
       [](ScriptedHand&) {},
       typing(),
       {ActionLane::drafter(), ActionTier::t1},
       HandOutcome::blocked("approval does not match this script (lane/tier)"),
       0},
      {"another tier",
       [](ScriptedHand&) {},
       typing(),
       {ActionLane::insert(), ActionTier::t2},
       HandOutcome::blocked("approval does not match this script (lane/tier)"),
       0},
      {"under-declared script approved at its floor",
       [](ScriptedHand&) {},
       typing({ActionStep::SetCell{1, 1, "x"}}, ActionTier::t0),
       {ActionLane::insert(), ActionTier::t2},
       HandOutcome::blocked("approval does not match this script (lane/tier)"),
       0},
      {"precheck objects",
       [](ScriptedHand& h) { h.onPrecheck = [] { return std::string("insert refused: empty"); }; },
       typing(), approval, HandOutcome::blocked("insert refused: empty"), 1},
      {"snapshot throws",
       [](ScriptedHand& h) {
         // The return type has to be spelled out: a lambda that only throws is deduced as void and
         // would not fit this std::function.
         h.onSnapshot = []() -> WorldSnapshot { throw std::runtime_error("no field"); };
       },
       typing(), approval, HandOutcome::blocked("snapshot failed: no field"), 2},
      {"write refuses",
       [](ScriptedHand& h) { h.onWrite = [] { throw HandRefusal("focus moved"); }; }, typing(),
       approval, HandOutcome::blocked("focus moved"), 3},
      {"write waits on the operator",
       [](ScriptedHand& h) {
         h.onWrite = [] { throw HandDeferral("waiting for the keys permission"); };
       },
       typing(), approval, HandOutcome::deferred("waiting for the keys permission"), 3},
      {"write throws",
       [](ScriptedHand& h) { h.onWrite = [] { throw std::runtime_error("AX -25202"); }; }, typing(),
       approval, HandOutcome::failed("write: AX -25202"), 3},
      {"verify throws",
       [](ScriptedHand& h) {
         h.onVerify = []() -> bool { throw std::runtime_error("unreadable"); };
       },
       typing(), approval, HandOutcome::failed("verify: unreadable"), 4},
      {"verify false", [](ScriptedHand& h) { h.onVerify = [] { return false; }; }, typing(),
       approval, HandOutcome::failed("read-after-write verify failed"), 4},
      {"first step produces a draft", [](ScriptedHand&) {},
       typing({ActionStep::ProduceDraft{120}, ActionStep::InsertText{3}}), approval,
       HandOutcome::produced(120), 4},
      {"first step types", [](ScriptedHand&) {}, typing(), approval, HandOutcome::done(), 4},
      {"no steps", [](ScriptedHand&) {}, typing({}), approval, HandOutcome::done(), 4},
  };
  for (const auto& c : cases) {
    // A fresh hand for each row keeps the call count and the overrides from leaking into the next
    // one.
    ScriptedHand hand;
    c.setup(hand);
    EXPECT_EQ(hand.run(c.script, c.approval), c.expected) << c.name;
    EXPECT_EQ(hand.calls, c.calls) << c.name;
  }
}

}  // namespace
}  // namespace lumo
