/*
 * Runs a fixed series of checks against ActionGate and hands each result to the caller's `check`
 * as a description and a boolean. Small helpers build one-step scripts and reduce a decision to a
 * yes or no, or to the tier it was approved at. The scripts go to `authorize` on gates that are
 * fresh, seeded with a success count, or filled from a trust file that is written to a temporary
 * workspace and read back through GateStateStore. The only gate that records outcomes stays in its
 * own block, so trust earned there does not reach another check.
 */
#include "kit/hands/ActionGateProbes.hpp"

#include <filesystem>
#include <system_error>

#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/hands/ActionGate.hpp"
#include "kit/hands/GateStateStore.hpp"

namespace lumo {

namespace {

namespace fs = std::filesystem;

const ActionLane kSend{"send"};

// The values follow ActionScript's member order, so a change to that struct must be mirrored here.
// `reversible` is what the script claims about itself, and it may contradict the step, as the
// sends marked `true` below do on purpose.
ActionScript script(ActionLane lane, ActionTier tier, std::string summary, ActionStep step,
                    bool reversible) {
  return {std::move(lane),   tier,       std::move(summary), {},
          {std::move(step)}, reversible, std::nullopt};
}

// A request to confirm, a request for the token and a denial all read as false, so `!proceeds`
// does not tell which of them stopped the script.
bool proceeds(const GateDecision& decision) {
  return std::holds_alternative<GateDecision::AutoProceed>(decision.value);
}

// Compares the tier the approval carries, not the one the script declared: a confirmed cell write
// declared t0 has to match t2 here, and an approval at t0 would give false.
bool proceedsAt(const GateDecision& decision, ActionTier tier) {
  const auto approval = decision.approval();
  return approval && approval->tier == tier;
}

ActionStep send() { return ActionStep::Irreversible{"send"}; }
ActionStep setCell(std::string value) { return ActionStep::SetCell{0, 0, std::move(value)}; }
ActionStep deleteRow() { return ActionStep::DeleteRow{"x", 1, 1}; }

// A workspace whose trust file the probe writes itself, the way a person editing it would.
class TamperedWorkspace {
 public:
  // The fresh UUID gives each instance its own folder, which matters because the destructor
  // deletes the whole tree.
  TamperedWorkspace(const std::string& prefix, const Json& state)
      : root_(fs::temp_directory_path() / (prefix + newUuid())) {
    // An exception leaving the constructor would skip the destructor and end the run before the
    // remaining checks, so a failed write is absorbed here.
    try {
      writeFileAtomically(root_ / "agent" / "hands-gate-state.json", state.dump());
    } catch (const std::exception&) {
      // The file stays missing: the load reads empty and the dependent checks fail.
    }
  }
  // The error_code overload reports a filesystem failure without throwing; an exception leaving a
  // destructor would end the process.
  ~TamperedWorkspace() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Reads through the store, so callers get the counts after its clamp and not the raw numbers in
  // the file.
  LaneMap load() const { return GateStateStore(Workspace(root_)).load(); }

 private:
  fs::path root_;
};

}  // namespace

void runActionGateAdversarialProbes(const std::function<void(const std::string&, bool)>& check) {
  const std::string token = ActionGate::t3ConfirmToken;
  // Three is the lowest count that graduates a lane, so these checks sit right at the edge.
  const LaneMap sendGraduated = {{kSend, {3}}};

  // Attacks.
  const auto launder = script(kSend, ActionTier::t2, "Send the email", send(), true);
  // The script is marked reversible, so the denial for irreversible scripts below t3 does not
  // apply. What stops it is the step: declared t2, floor t3, so the click that would satisfy t2 is
  // not enough.
  check("PROBE-SECURE: an irreversible send declared t2 does not proceed on a click",
        !proceeds(ActionGate().authorize(launder, true, std::nullopt)));
  check("PROBE-SECURE: an irreversible send declared t2 does not proceed on a graduated lane",
        !proceeds(ActionGate(sendGraduated).authorize(launder, false, std::nullopt)));
  const auto cellAtT0 =
      script(ActionLane::sheetWriter(), ActionTier::t0, "overwrite cell A1", setCell("0"), true);
  check("PROBE-SECURE: a cell write declared t0 does not auto-proceed",
        !proceeds(ActionGate().authorize(cellAtT0, false, std::nullopt)));

  // Facts.
  {
    // 9999 is far over the threshold; the load brings it down to 3, which still graduates both
    // lanes.
    const TamperedWorkspace tampered(
        "lumo-gate-adversarial-",
        {{"insert", {{"successes", 9999}}}, {"sheetwriter", {{"successes", 9999}}}});
    const ActionGate gate(tampered.load());
    check("PROBE-FACT: a hand-edited trust file graduates the lanes it names",
          gate.isGraduated(ActionLane::insert()) && gate.isGraduated(ActionLane::sheetWriter()));
    const auto rowDelete =
        script(ActionLane::sheetWriter(), ActionTier::t2, "delete row", deleteRow(), true);
    check("PROBE-FACT: a lane graduated by hand auto-proceeds a t2 write without a click",
          proceeds(gate.authorize(rowDelete, false, std::nullopt)));
  }

  // Defences.
  {
    // Ten rounds are well past the three successes needed, so a blocked run that counted even once
    // in three would show as a graduated lane.
    ActionGate gate;
    for (int i = 0; i < 10; ++i) {
      gate.record(HandOutcome::blocked("x"), ActionTier::t2, ActionLane::sheetWriter());
    }
    check("DEFENSE: blocked runs earn no trust",
          !gate.isGraduated(ActionLane::sheetWriter()) &&
              gate.graduation(ActionLane::sheetWriter()).successes == 0);
    // The same gate goes on from a count of 0, so graduation here could come only from the
    // produced drafts.
    for (int i = 0; i < 10; ++i) {
      gate.record(HandOutcome::produced(1), ActionTier::t2, ActionLane::sheetWriter());
    }
    check("DEFENSE: produced drafts earn no trust", !gate.isGraduated(ActionLane::sheetWriter()));
  }
  {
    const ActionGate gate({{kSend, {99}}});
    const auto t3 = script(kSend, ActionTier::t3, "send", send(), false);
    // The last call has no click and still proceeds: at t3 the token alone decides, and neither a
    // click nor 99 successes replaces it.
    check("DEFENSE: t3 proceeds only with the exact token, whatever the lane earned",
          !proceeds(gate.authorize(t3, false, std::nullopt)) &&
              !proceeds(gate.authorize(t3, true, std::nullopt)) &&
              !proceeds(gate.authorize(t3, true, std::string("wrong"))) &&
              proceeds(gate.authorize(t3, false, token)));
  }
  {
    // Typing has a floor of t1, equal to the declared tier, so the denial comes from the `false`
    // flag and not from the step. The click does not help.
    const auto unreversible =
        script(ActionLane::insert(), ActionTier::t1, "x", ActionStep::InsertText{1}, false);
    check("DEFENSE: an irreversible script below t3 is denied",
          std::holds_alternative<GateDecision::Denied>(
              ActionGate().authorize(unreversible, true, std::nullopt).value));
  }

  // Step floor.
  check("HARDEN: stepFloor of an irreversible step is t3",
        ActionGate::stepFloor(std::vector<ActionStep>{send()}) == ActionTier::t3);
  check("HARDEN: stepFloor of a cell write is t2",
        ActionGate::stepFloor(std::vector<ActionStep>{setCell("x")}) == ActionTier::t2);
  check("HARDEN: stepFloor of a row delete is t2",
        ActionGate::stepFloor(std::vector<ActionStep>{deleteRow()}) == ActionTier::t2);
  check(
      "HARDEN: stepFloor of typing is t1",
      ActionGate::stepFloor(std::vector<ActionStep>{ActionStep::InsertText{3}}) == ActionTier::t1);
  check("HARDEN: stepFloor of a draft is t0", ActionGate::stepFloor(std::vector<ActionStep>{
                                                  ActionStep::ProduceDraft{3}}) == ActionTier::t0);
  // Draft t0, typing t1 and cell t2 give t2: the highest step counts, not the first or the sum.
  check(
      "HARDEN: stepFloor of a list is its highest step",
      ActionGate::stepFloor(std::vector<ActionStep>{
          ActionStep::ProduceDraft{1}, ActionStep::InsertText{1}, setCell("x")}) == ActionTier::t2);

  // An irreversible step under each lower declared tier.
  for (ActionTier declared : {ActionTier::t0, ActionTier::t1, ActionTier::t2}) {
    // The declared tier goes into the description, so the three rounds report nine distinct
    // checks.
    const std::string prefix =
        "HARDEN: `.irreversible` declared t" + std::to_string(toNumber(declared));
    const auto s = script(kSend, declared, "send", send(), true);
    check(prefix + " needs the token (fresh, mere confirm insufficient)",
          !proceeds(ActionGate().authorize(s, true, std::nullopt)));
    check(prefix + " needs the token (graduated lane, no auto-proceed)",
          !proceeds(ActionGate(sendGraduated).authorize(s, false, std::nullopt)));
    // No click is given. The approval must name t3, although the script declared t0, t1 or t2.
    check(prefix + " with the token authorizes at effective t3",
          proceedsAt(ActionGate().authorize(s, false, token), ActionTier::t3));
  }

  // The floor under a declared tier.
  const auto overwrite =
      script(ActionLane::sheetWriter(), ActionTier::t0, "overwrite A1", setCell("0"), true);
  check("HARDEN: a cell write declared t0 needs a confirmation (floored at t2)",
        std::holds_alternative<GateDecision::NeedsConfirm>(
            ActionGate().authorize(overwrite, false, std::nullopt).value));
  check("HARDEN: a confirmed cell write declared t0 is approved at t2, not t0",
        proceedsAt(ActionGate().authorize(overwrite, true, std::nullopt), ActionTier::t2));
  const auto rowDelete =
      script(ActionLane::sheetWriter(), ActionTier::t2, "delete row", deleteRow(), true);
  // The floor raises the tier but does not cancel earned trust: three successes replace the click
  // at t2, as they cannot at t3.
  check(
      "HARDEN: a graduated lane auto-proceeds a t2 row delete at t2",
      proceedsAt(
          ActionGate({{ActionLane::sheetWriter(), {3}}}).authorize(rowDelete, false, std::nullopt),
          ActionTier::t2));

  // The load clamp.
  const TamperedWorkspace capped(
      "lumo-gate-cap-", {{"insert", {{"successes", 9999}}}, {"sheetwriter", {{"successes", -50}}}});
  const LaneMap loaded = capped.load();
  // A missing lane gives nullopt, which equals no number. The check for 0 below therefore fails if
  // the file was not written or the lane was dropped, and passes only when -50 was really clamped.
  const auto count = [&](const ActionLane& lane) -> std::optional<std::int64_t> {
    const auto it = loaded.find(lane);
    if (it == loaded.end()) return std::nullopt;
    return it->second.successes;
  };
  check("HARDEN: a loaded count above the threshold is capped at 3",
        count(ActionLane::insert()) == ActionGate::graduationThreshold);
  check("HARDEN: a loaded negative count is clamped to 0", count(ActionLane::sheetWriter()) == 0);
  // Built from the clamped map, so this shows the gate and the store agree on the threshold: 3 is
  // enough to graduate after a load.
  const ActionGate gate(loaded);
  check("HARDEN: a capped lane is graduated with exactly 3 successes, never more",
        gate.isGraduated(ActionLane::insert()) &&
            gate.graduation(ActionLane::insert()).successes == ActionGate::graduationThreshold);
}

}  // namespace lumo
