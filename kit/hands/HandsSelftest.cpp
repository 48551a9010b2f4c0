/*
 * Runs the hands layer's checks against in-memory doubles and reports each one by name and result
 * through a callback. Each area builds its own gates and fixtures, so trust earned in one does not
 * reach another. Two things do cross areas: the drafter fixture handed in by the caller, and the
 * script that the insert checks leave behind for the JSON check, which therefore has to run after
 * them. An exception ends its own area with a failed check, and the next area still runs.
 */
#include "kit/hands/HandsSelftest.hpp"

#include <filesystem>
#include <system_error>

#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/hands/ActionGateProbes.hpp"
#include "kit/hands/GateStateStore.hpp"
#include "kit/hands/HandRegistry.hpp"
#include "kit/hands/HandWiring.hpp"
#include "kit/hands/InsertUndo.hpp"
#include "kit/hands/InserterHand.hpp"

namespace lumo {

namespace {

namespace fs = std::filesystem;
using Check = std::function<void(const std::string&, bool)>;

// The field the doubles type into and read back, whatever target they are given.
class MockFieldReadback final : public FieldReadback {
 public:
  std::optional<std::string> current;
  std::optional<std::string> read(const InsertTarget&) override { return current; }
};

// Appends to the field; sabotaged, it claims success and changes nothing; stubbed, it
// answers the stub.
class WiredInserter final : public Inserter {
 public:
  // The field is shared with the read-back the hand uses, so text typed here is what the hand
  // later sees when it verifies.
  explicit WiredInserter(std::shared_ptr<MockFieldReadback> field) : field(std::move(field)) {}
  std::shared_ptr<MockFieldReadback> field;
  bool sabotage = false;
  std::optional<InsertOutcome> stub;

  InsertOutcome insert(const std::string& text, const InsertTarget&) override {
    // The stub wins over sabotage, and the field stays as it was.
    if (stub) return *stub;
    if (!sabotage) field->current = field->current.value_or("") + text;
    // A sabotaged insert reports the same count as a real one, so only reading the field back can
    // tell the two apart.
    return InsertOutcome::inserted(static_cast<std::int64_t>(text::characterCount(text)));
  }
};

const std::string kBody = "sending the NDA today";
const std::string kPrior = "Hi,\n";

InsertTarget mailTarget() {
  return {"com.apple.mail", "Mail", "Re: NDA for the Metro build", "AXTextArea", std::nullopt};
}

// A complete insert setup: one field shared by the inserter and the read-back, and a hand
// registered for it. The field must be declared before the inserter, because members are
// initialised in declaration order and the inserter is built from it.
struct InserterFixture {
  std::shared_ptr<MockFieldReadback> field = std::make_shared<MockFieldReadback>();
  std::shared_ptr<WiredInserter> inserter = std::make_shared<WiredInserter>(field);
  std::shared_ptr<InserterHand> hand;
  HandRegistry registry;

  explicit InserterFixture(std::optional<std::string> prior = kPrior) {
    field->current = std::move(prior);
    hand = std::make_shared<InserterHand>(inserter, field, InsertPolicy::defaultPolicy());
    registry.registerHand(hand);
  }
  HandOutcome run(const ActionScript& script, ActionGate& gate, bool clicked) {
    return registry.perform(script, gate, clicked);
  }
};

// Looks only at which kind of decision is held, not at its reason text.
template <class Case>
bool decides(const GateDecision& decision) {
  return std::holds_alternative<Case>(decision.value);
}

// Used only to ask the gate for decisions. No hand runs it, so it carries no payload.
ActionScript ladderScript() {
  return {ActionLane::insert(),        ActionTier::t1, "insert",    {},
          {ActionStep::InsertText{3}}, true,           std::nullopt};
}

std::int64_t insertCount(const ActionGate& gate) {
  return gate.graduation(ActionLane::insert()).successes;
}

// Checks that a t3 script proceeds only with the exact token, and that leaving out the token or
// clicking instead does not help. The last check covers a t1 script marked as not reversible,
// which is denied even with a click.
void tokenChecks(const Check& check) {
  const ActionScript send{
      {"send"}, ActionTier::t3, "Send the email", {}, {ActionStep::Irreversible{"send"}},
      false,    std::nullopt};
  const ActionGate gate;
  check("gate T3: no token needs the token",
        decides<GateDecision::NeedsToken>(gate.authorize(send, false, std::nullopt)));
  check("gate T3: a wrong token needs the token",
        decides<GateDecision::NeedsToken>(gate.authorize(send, false, std::string("wrong"))));
  check("gate T3: a click never stands in for the token",
        decides<GateDecision::NeedsToken>(gate.authorize(send, true, std::nullopt)));
  check("gate T3: the exact token proceeds",
        decides<GateDecision::AutoProceed>(
            gate.authorize(send, false, std::string(ActionGate::t3ConfirmToken))));
  // The registry is empty on purpose. The block must carry the gate's reason and not the one for a
  // missing hand, which shows that the gate's refusal comes first.
  HandRegistry empty;
  ActionGate fresh;
  const auto outcome = empty.perform(send, fresh, false);
  check("gate T3: performing without the token is blocked with the gate's reason",
        outcome.is<HandOutcome::Blocked>() &&
            outcome.reason() == gate.authorize(send, false, std::nullopt).reason());

  const ActionScript laundered{ActionLane::insert(),        ActionTier::t1, "x",         {},
                               {ActionStep::InsertText{1}}, false,          std::nullopt};
  check("gate: an irreversible t1 script is denied",
        decides<GateDecision::Denied>(ActionGate().authorize(laundered, true, std::nullopt)));
}

// Follows one lane up and down the trust ladder: three recorded successes take it from 0 to 3 and
// remove the need for a click, and one failure takes it back to 0. The outcomes are recorded
// directly on the gate, so no hand is involved.
void ladderChecks(const Check& check) {
  ActionGate gate;
  const auto script = ladderScript();
  check("gate T1: a fresh lane needs a per-action confirm",
        decides<GateDecision::NeedsConfirm>(gate.authorize(script, false, std::nullopt)));
  check("gate T1: a click proceeds on a lane not yet graduated",
        decides<GateDecision::AutoProceed>(gate.authorize(script, true, std::nullopt)));
  for (int n = 1; n <= 3; ++n) {
    gate.record(HandOutcome::done(), ActionTier::t1, ActionLane::insert());
    check("gate ladder: success #" + std::to_string(n) + " increments the lane counter",
          insertCount(gate) == n);
  }
  check("gate ladder: three successes graduate the lane", gate.isGraduated(ActionLane::insert()));
  check("gate ladder: a graduated lane proceeds without a click",
        decides<GateDecision::AutoProceed>(gate.authorize(script, false, std::nullopt)));
  gate.record(HandOutcome::failed("x"), ActionTier::t1, ActionLane::insert());
  check("gate ladder: a failure resets the lane to 0", insertCount(gate) == 0);
  check("gate ladder: a reset lane needs a confirm again",
        decides<GateDecision::NeedsConfirm>(gate.authorize(script, false, std::nullopt)));
  ActionGate drafts;
  drafts.record(HandOutcome::produced(100), ActionTier::t0, ActionLane::drafter());
  check("gate ladder: t0 results never accrue autonomy",
        drafts.graduation(ActionLane::drafter()).successes == 0);
  // Starting from a graduated lane makes the point visible: a t0 failure leaves the count at 3,
  // where the t1 failure above cleared it.
  ActionGate seeded({{ActionLane::insert(), {3}}});
  seeded.record(HandOutcome::failed("x"), ActionTier::t0, ActionLane::insert());
  check("gate ladder: a t0 failure never demotes a lane", insertCount(seeded) == 3);
  check("gate ladder: graduation belongs to one lane only",
        !gate.isGraduated(ActionLane::sheetWriter()));
}

// Runs the real InserterHand through registry and gate, with only the typing and the reading
// replaced by doubles. Blocked and failed are kept apart throughout, because a block keeps the
// lane's count while a failure clears it.
void inserterChecks(const Check& check, ActionScript& persisted) {
  InserterFixture f;
  const auto script = InserterHand::describe(kBody, mailTarget(), "client-metro");
  // Handed over before the first check, so the later JSON check has this script even if a check
  // below throws.
  persisted = script;
  check("insert hand: the script is declared t1 and reversible",
        script.tier == ActionTier::t1 && script.reversible);
  check("insert hand: the payload is exactly the body", script.payload == kBody);
  // Must come before the run, while the field still holds only the prior text.
  check("insert hand: the snapshot captures the prior text",
        f.hand->snapshot(script).priorText == kPrior);
  ActionGate gate;
  // A fresh gate has no trust for the lane, so the click is what lets this run through. Afterwards
  // the field holds "Hi,", a line break and the body.
  check("insert hand: a clicked run on a fresh gate is done",
        f.run(script, gate, true) == HandOutcome::done());
  check("insert hand: the field now contains the body",
        text::contains(f.field->current.value_or(""), kBody));
  check("insert hand: a verified success counts once", insertCount(gate) == 1);

  InserterFixture sabotaged;
  sabotaged.inserter->sabotage = true;
  ActionGate fresh;
  check("insert hand: a write that did not land fails the read-back",
        sabotaged.run(script, fresh, true).is<HandOutcome::Failed>());

  InserterFixture denied;
  // The lane is graduated and the action is clicked as well, so the gate has no reason to stop it
  // and the block has to come from the hand's policy.
  ActionGate graduated({{ActionLane::insert(), {3}}});
  const auto keyring = InserterHand::describe(
      "x", {"com.agilebits.onepassword8", "1Password", std::nullopt, std::nullopt, std::nullopt},
      std::nullopt);
  check("insert hand: the policy refuses a password manager the gate approved",
        denied.run(keyring, graduated, true).is<HandOutcome::Blocked>());
  check("insert hand: a clean block keeps earned trust", insertCount(graduated) == 3);

  const auto secure = InserterHand::describe(
      "hunter2", {"com.apple.Safari", "Safari", "Sign in", "AXSecureTextField", std::nullopt},
      std::nullopt);
  check("insert hand: the script carries the secure subrole",
        secure.target.focusedSubrole == "AXSecureTextField");
  InserterFixture password;
  ActionGate forSecure;
  check("insert hand: secure fields are refused",
        password.run(secure, forSecure, true).is<HandOutcome::Blocked>());

  // The field already contains the body before the run, and the sabotaged insert adds nothing. A
  // verify that only searched the field for the body would pass here, so the hand must also take
  // the earlier text into account.
  InserterFixture already(kBody + " already here");
  already.inserter->sabotage = true;
  ActionGate forAlready;
  check("insert hand: text already in the field is no proof of a write",
        already.run(script, forAlready, true).is<HandOutcome::Failed>());

  InserterFixture empty;
  ActionGate forEmpty;
  check("insert hand: an empty body is blocked",
        empty.run(InserterHand::describe("", mailTarget(), std::nullopt), forEmpty, true)
            .is<HandOutcome::Blocked>());

  InserterFixture moved;
  moved.inserter->stub = InsertOutcome::noField("focus moved");
  // This run has no click and gets past the gate on the seeded count of 3 alone. The lost focus
  // then ends it as blocked, so the 3 is still there afterwards.
  ActionGate movedGate({{ActionLane::insert(), {3}}});
  check(
      "insert hand: focus moved ends blocked, not failed",
      moved.run(InserterHand::describe("reply body", mailTarget(), std::nullopt), movedGate, false)
          .is<HandOutcome::Blocked>());
  check("insert hand: focus moved keeps earned trust", insertCount(movedGate) == 3);
}

void drafterChecks(const Check& check, const DrafterSelftestFixture& drafter) {
  check("drafter hand: the script is declared t0", drafter.script.tier == ActionTier::t0);
  check("drafter hand: a fresh gate proceeds without a click",
        decides<GateDecision::AutoProceed>(ActionGate().authorize(drafter.script, false, {})));
  HandRegistry registry;
  registry.registerHand(drafter.hand);
  ActionGate gate;
  // The body quoted in the fixture's header has 22 characters but 26 bytes in UTF-8, since the
  // dash and the ellipsis take three bytes each. A hand that counted bytes would report 26 and
  // fail here.
  check("drafter hand: an unclicked run produces the body's characters, not its bytes",
        drafter.characters == 22 && registry.perform(drafter.script, gate, false) ==
                                        HandOutcome::produced(drafter.characters));
  // This calls the hand directly, without the registry, so it needs an approval that matches the
  // script. If the gate gives none, the check fails before the pointer is used.
  const auto approval = ActionGate().authorize(drafter.emptyLocal, false, {}).approval();
  check("drafter hand: an empty local draft produced nothing and fails",
        approval && drafter.hand->run(drafter.emptyLocal, *approval).is<HandOutcome::Failed>());
}

bool restores(const InsertUndo::Decision& d, const std::string& to) {
  return d == InsertUndo::Decision::restore(to);
}
// A refusal counts only if it gives a reason; an empty reason fails the check.
bool refuses(const InsertUndo::Decision& d) {
  const auto* refusal = std::get_if<InsertUndo::Decision::Refuse>(&d.value);
  return refusal && !refusal->reason.empty();
}

// The arguments of decide are the text before the insert, the inserted text and the text now in
// the field. Undo is allowed only if the field is exactly the prior text with the insert placed at
// one point; anything else must refuse, so that later edits are not overwritten.
void undoChecks(const Check& check) {
  check("insert undo: an insert at the end restores the prior text",
        restores(InsertUndo::decide(kPrior, kBody, kPrior + kBody), kPrior));
  // The splice point is between the two line breaks after "Dear Ana,". Cutting the letter there
  // and putting the sentence in gives exactly the current text.
  const std::string letter = "Dear Ana,\n\nBest,\nBo";
  check("insert undo: a sentence between greeting and sign-off restores the letter",
        restores(InsertUndo::decide(letter, "Sending it today.",
                                    "Dear Ana,\nSending it today.\nBest,\nBo"),
                 letter));
  // A prior text that was never there is treated as empty, so the undo restores "".
  check("insert undo: an insert into an empty field restores the empty text",
        restores(InsertUndo::decide(std::nullopt, "hello", "hello"), ""));
  // Only the middle position fits: "b" + "ab" + "a" gives "baba", while inserting at the start
  // gives "abba" and at the end "baab".
  check("insert undo: a self-overlapping splice is recognised",
        restores(InsertUndo::decide("ba", "ab", "baba"), "ba"));
  check("insert undo: edits after the insert refuse",
        refuses(InsertUndo::decide(kPrior, "reply body",
                                   kPrior + "reply body \u2014 plus my own words")));
  // The length is right, 3 + 2 = 5, but no position of "xy" in "abc" gives "abzyc". Comparing
  // lengths is not enough.
  check("insert undo: no single splice refuses", refuses(InsertUndo::decide("abc", "xy", "abzyc")));
  check("insert undo: text already removed refuses",
        refuses(InsertUndo::decide(kPrior, "reply body", kPrior)));
  check("insert undo: an unreadable field refuses",
        refuses(InsertUndo::decide(kPrior, "reply body", std::nullopt)));
  // An empty insert would fit at any position of an unchanged field, so it has to be refused in
  // its own right.
  check("insert undo: an empty insert refuses", refuses(InsertUndo::decide(kPrior, "", kPrior)));
  check("insert undo: a refusal carries a reason", refuses(InsertUndo::decide("a", "b", "zzz")));
}

void registryChecks(const Check& check, const DrafterSelftestFixture& drafter) {
  InserterFixture f;
  // The fixture has already registered the insert hand, so this one registry now serves both
  // lanes.
  f.registry.registerHand(drafter.hand);
  check("registry: holds a hand for drafter", f.registry.hand(ActionLane::drafter()) != nullptr);
  check("registry: holds a hand for insert", f.registry.hand(ActionLane::insert()) != nullptr);
  check("registry: no hand for an unregistered lane",
        f.registry.hand(ActionLane{"nope"}) == nullptr);
}

void persistenceChecks(const Check& check, const ActionScript& script) {
  bool same = false;
  try {
    const Json encoded = script;
    same = encoded.get<ActionScript>() == script;
  } catch (const std::exception&) {
    same = false;
  }
  check("ActionScript: the inserter script survives JSON unchanged", same);
}

void gateStateChecks(const Check& check, const fs::path& root) {
  // The braces matter: with parentheses this line would declare a function taking a Workspace
  // named root.
  const GateStateStore store{Workspace(root)};
  check("gate-state: a missing file loads empty", store.load().empty());
  ActionGate gate;
  for (int i = 0; i < 3; ++i)
    gate.record(HandOutcome::done(), ActionTier::t1, ActionLane::insert());
  // One t2 success counts for its own lane but falls short of the three needed, which gives the
  // reload a lane that must stay ungraduated.
  gate.record(HandOutcome::done(), ActionTier::t2, ActionLane::sheetWriter());
  store.save(gate.laneSnapshot());
  const LaneMap loaded = store.load();
  const LaneMap expected = {{ActionLane::insert(), {3}}, {ActionLane::sheetWriter(), {1}}};
  check("gate-state: saved counts load again", loaded == expected);
  // A new gate built only from the loaded map stands for the next launch; it shares nothing with
  // the gate that earned the counts.
  const ActionGate relaunched(loaded);
  check("gate-state: earned autonomy survives a relaunch",
        relaunched.isGraduated(ActionLane::insert()));
  check("gate-state: a lane not yet earned stays ungraduated",
        !relaunched.isGraduated(ActionLane::sheetWriter()));
  check("gate-state: the reloaded lane proceeds without a click",
        decides<GateDecision::AutoProceed>(
            relaunched.authorize(ladderScript(), false, std::nullopt)));
}

void wiringChecks(const Check& check) {
  check("wiring flag: absent is on", HandWiring::gateWiringEnabled(std::nullopt));
  check("wiring flag: an explicit false is off", !HandWiring::gateWiringEnabled(false));
  check("wiring flag: an explicit true is on", HandWiring::gateWiringEnabled(true));
  check("wiring map: a click is the per-action confirm", HandWiring::userConfirmed(true));
  check("wiring map: no click is no confirm", !HandWiring::userConfirmed(false));
  check("wiring audit: done landed", HandWiring::landed(HandOutcome::done()));
  check("wiring audit: blocked did not land", !HandWiring::landed(HandOutcome::blocked("x")));
  check("wiring audit: failed did not land", !HandWiring::landed(HandOutcome::failed("x")));
  check("wiring audit: produced did not land", !HandWiring::landed(HandOutcome::produced(1)));
  // The label is checked against a decision from a real gate: a fresh lane without a click gives
  // needsConfirm.
  const auto decision = ActionGate().authorize(ladderScript(), false, std::nullopt);
  check("wiring audit: the decision label",
        HandWiring::decisionLabel(ActionLane::insert(), ActionTier::t1, decision) ==
            "lane=insert tier=t1 decision=needsConfirm");
}

}  // namespace

void runHandsSelftest(const std::function<void(const std::string&, bool)>& check,
                      const DrafterSelftestFixture& drafter) {
  const fs::path root = fs::temp_directory_path() / ("lumo-gatestate-selftest-" + newUuid());
  // A check that throws reports false; the run goes on.
  const auto guarded = [&](const char* area, const std::function<void()>& body) {
    try {
      body();
    } catch (const std::exception& error) {
      // The area prefix matches the names of that area's checks, so the report shows where the run
      // broke off. Checks after the throw in that area are not reported.
      check(std::string(area) + "stopped early: " + error.what(), false);
    }
  };
  // Filled by the insert checks and read by the JSON check, so those two must stay in this order.
  ActionScript persisted;
  guarded("gate T3: ", [&] { tokenChecks(check); });
  guarded("gate ladder: ", [&] { ladderChecks(check); });
  guarded("insert hand: ", [&] { inserterChecks(check, persisted); });
  guarded("insert undo: ", [&] { undoChecks(check); });
  guarded("drafter hand: ", [&] { drafterChecks(check, drafter); });
  guarded("registry: ", [&] { registryChecks(check, drafter); });
  guarded("ActionScript: ", [&] { persistenceChecks(check, persisted); });
  guarded("gate-state: ", [&] { gateStateChecks(check, root); });
  guarded("wiring flag: ", [&] { wiringChecks(check); });
  guarded("gate probes: ", [&] { runActionGateAdversarialProbes(check); });
  std::error_code ignored;
  // With an error code passed in, a folder that is missing or cannot be removed does not throw a
  // filesystem error out of the self-check.
  fs::remove_all(root, ignored);
}

}  // namespace lumo
