/*
 * Feeds MorningSweep::reduce one state and key at a time and compares the returned state and
 * action with the expected pair. It covers moving, acting, clearing and leaving, with the edge
 * cases of an empty list, no focus and the last row. The calls share no state, so the checks can
 * stand in any order.
 */
#include "kit/ui-models/MorningSweep.hpp"
#include "kit/ui-models/SelfCheck.hpp"

namespace lumo {

namespace {
using K = SweepAction::Kind;

// Both halves must match: a right state with a wrong or surplus action fails too. std::nullopt as
// the action means the key must ask nothing of the caller.
bool gives(SweepState from, KeyIntent key, SweepState to, std::optional<SweepAction> action) {
  const auto [next, act] = MorningSweep::reduce(from, key);
  return next == to && act == action;
}
}  // namespace

void runMorningSweepSelftest(const SelfCheck& check) {
  const SweepState none(4, -1);
  check("sweep.down: from no-focus lands on the first row",
        gives(none, KeyIntent::down, {4, 0}, std::nullopt));
  check("sweep.up: from no-focus lands on the last row",
        gives(none, KeyIntent::up, {4, 3}, std::nullopt));
  check("sweep.down: on the last row stays (no wrap)",
        gives({4, 3}, KeyIntent::down, {4, 3}, std::nullopt));
  check("sweep.up: on the first row stays (no wrap)",
        gives({4, 0}, KeyIntent::up, {4, 0}, std::nullopt));
  check("sweep.up/down: an empty list stays unfocused",
        gives({0, -1}, KeyIntent::up, {0, -1}, std::nullopt) &&
            gives({0, -1}, KeyIntent::down, {0, -1}, std::nullopt));
  // Count 3 allows focus 0 to 2, so 3 is the first value past the end.
  check("sweep.state: a focus outside the list is normalised to none",
        SweepState(3, 3).focus() == -1 && SweepState(3, -7).focus() == -1 &&
            !SweepState(3, 5).isActive());
  check("sweep.state: a negative count becomes 0",
        SweepState(-2, 0).count() == 0 && SweepState(-2, 0).focus() == -1);
  check("sweep.act: with no focus changes nothing",
        gives(none, KeyIntent::act, none, std::nullopt));
  check("sweep.done/later/notReal: with no focus change nothing",
        gives(none, KeyIntent::done, none, std::nullopt) &&
            gives(none, KeyIntent::later, none, std::nullopt) &&
            gives(none, KeyIntent::notReal, none, std::nullopt));
  check("sweep.act: row 2 of 5 acts and keeps the row",
        gives({5, 2}, KeyIntent::act, {5, 2}, SweepAction{K::actFocused, 2}));
  // The row that was at 2 moves up to 1, under the unmoved focus. The action still names 1, the
  // place of the cleared row.
  check("sweep.done: row 1 of 4 leaves 3 rows, focus stays on 1",
        gives({4, 1}, KeyIntent::done, {3, 1}, SweepAction{K::doneFocused, 1}));
  check("sweep.later: the last row (3 of 4) moves the focus to the new last",
        gives({4, 3}, KeyIntent::later, {3, 2}, SweepAction{K::laterFocused, 3}));
  check("sweep.notReal: the only row leaves an empty list without focus",
        gives({1, 0}, KeyIntent::notReal, {0, -1}, SweepAction{K::notRealFocused, 0}));
  check("sweep.escape: with no focus or an empty list still exits",
        gives(none, KeyIntent::escape, none, SweepAction{K::exit, 0}) &&
            gives({0, -1}, KeyIntent::escape, {0, -1}, SweepAction{K::exit, 0}));
  check("sweep.escape: defocuses and emits .exit",
        gives({4, 2}, KeyIntent::escape, {4, -1}, SweepAction{K::exit, 0}));
}

}  // namespace lumo
