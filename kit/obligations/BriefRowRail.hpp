#pragma once

namespace lumo {

// The manage rail at the right edge of a brief row: which of its three controls it shows
// (draft "Draft ↩", snooze "Later", dismiss "✕") and whether Return fires the row's hand.
struct BriefRowRail {
  struct Controls {
    bool draft = false;
    bool later = false;
    bool dismiss = false;
    bool operator==(const Controls&) const = default;
  };

  // The rail's fixed width in points, the same for every row whatever it shows.
  static constexpr int railWidth = 172;

  // An info row has none; a proposal row none either (its own buttons decide, and
  // dismissing must never mean "not real"); any other row keeps the dismiss control.
  static Controls controls(bool canAct, bool canSnooze, bool isProposal, bool isInfo);
  // Only a live row that can act: never into a resolved row or a row without a hand.
  static bool returnFires(bool canAct, bool resolved);
};

}  // namespace lumo
