/*
 * Works out what a key does to the morning's list: reduce takes the row count and focus with a
 * key, and returns the next state and, for some keys, an action for the caller. It changes nothing
 * itself, so the caller has to remove a cleared row to stay in step with the returned count.
 */
#include "kit/ui-models/MorningSweep.hpp"

#include <algorithm>

namespace lumo {

// count_ is declared first and so is set first; the focus is tested against the clamped count. A
// focus outside the list becomes -1, not the nearest row.
SweepState::SweepState(int count, int focus)
    : count_(std::max(count, 0)), focus_(focus >= 0 && focus < count_ ? focus : -1) {}

std::pair<SweepState, std::optional<SweepAction>> MorningSweep::reduce(const SweepState& s,
                                                                       KeyIntent key) {
  using K = SweepAction::Kind;
  const int n = s.count();
  const int f = s.focus();
  const auto clear = [&](K kind) -> std::pair<SweepState, std::optional<SweepAction>> {
    if (f < 0) return {s, std::nullopt};
    // The next row slides up into the cleared place; after the last row, the new last.
    const SweepState next = n == 1 ? SweepState(0, -1) : SweepState(n - 1, std::min(f, n - 2));
    return {next, SweepAction{kind, f}};
  };
  switch (key) {
    case KeyIntent::up:
      if (n == 0) return {s, std::nullopt};
      if (f < 0) return {SweepState(n, n - 1), std::nullopt};
      return {SweepState(n, std::max(f - 1, 0)), std::nullopt};
    case KeyIntent::down:
      if (n == 0) return {s, std::nullopt};
      if (f < 0) return {SweepState(n, 0), std::nullopt};
      return {SweepState(n, std::min(f + 1, n - 1)), std::nullopt};
    case KeyIntent::act:
      if (f < 0) return {s, std::nullopt};
      return {s, SweepAction{K::actFocused, f}};
    case KeyIntent::done:
      return clear(K::doneFocused);
    case KeyIntent::later:
      return clear(K::laterFocused);
    case KeyIntent::notReal:
      return clear(K::notRealFocused);
    case KeyIntent::escape:
      return {SweepState(n, -1), SweepAction{K::exit, 0}};
  }
  return {s, std::nullopt};
}

}  // namespace lumo
