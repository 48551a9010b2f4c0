#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/obligations/BriefItem.hpp"
#include "kit/ui-models/CorrectionVerb.hpp"

namespace lumo {

// A space a row may be refiled to.
struct RefileTarget {
  std::string id;
  std::string display;
  bool operator==(const RefileTarget&) const = default;
};

// The corrections-menu item that flips who owes whom.
struct DirectionFlip {
  std::string title;
  std::string to;
  bool operator==(const DirectionFlip&) const = default;
};

// A titled group of rows and what its rows may do. An optional action left empty turns
// its control and keys off: its presence alone turns them on.
struct CardSection {
  using ItemAction = std::function<void(const BriefItem&)>;

  std::optional<std::string> label;
  std::optional<std::string> subtitle;
  std::vector<BriefItem> items;  // a section without items draws nothing, not even its header
  ItemAction onPrimary;
  std::string primaryVerb;
  ItemAction onDismiss;
  std::string dismissVerb;
  ItemAction onSnooze;
  ItemAction onAct;         // acting never resolves the row
  bool isDecision = false;  // staged proposals: keep or reject, three shown before "more"
  bool isInfo = false;      // no done circle, controls or done/snooze/dismiss keys
  bool secondaryHeader = false;
  std::function<void(const BriefItem&, const CorrectionVerb&)> onCorrect;
  ItemAction onForgotten;
  ItemAction onOpenCallOrigin;  // only for items with a call origin
  std::function<std::vector<RefileTarget>(const BriefItem&)> refileTargets;
  std::optional<DirectionFlip> directionFlip;
  bool directionFlipOnly = false;
  // A long section is cut where it is made: `moreRows` rows follow the ones it holds, and
  // `onMore` asks for the next page of them (none: the card cannot page them in).
  std::size_t moreRows = 0;
  std::function<void()> onMore;
};

}  // namespace lumo
