#pragma once
#include <optional>

#include "kit/ui-models/Geometry.hpp"

namespace lumo {

// A screen as the island sees it. Linux screens have no notch; the notched preset exists
// for previews and for the layout rules that a notch would need.
struct IslandScreenMetrics {
  Rect frame;
  std::optional<Rect> notch;
  Rect visible;

  IslandScreenMetrics(Rect frame, std::optional<Rect> notch = std::nullopt,
                      std::optional<Rect> visible = std::nullopt)
      : frame(frame), notch(notch), visible(visible.value_or(frame)) {}
  bool operator==(const IslandScreenMetrics&) const = default;

  static const IslandScreenMetrics notched16;
  static const IslandScreenMetrics flat27;
};

enum class IslandMode { compact, expanded };

// The strip's frame on the screen; the slots are in the frame's own coordinates.
struct IslandLayout {
  Rect frame;
  Rect leading;
  Rect trailing;
  Rect body;
  double bottomRadius = 0;
  bool simulated = false;
  bool operator==(const IslandLayout&) const = default;
};

struct IslandGeometry {
  static constexpr double wingPad = 14;
  static constexpr double notchGap = 10;
  static constexpr double minWing = 44;
  static constexpr double flatHeight = 34;
  static constexpr double flatGap = 14;
  static constexpr double bodyWidth = 400;
  static constexpr double bodyHeight = 64;
  static constexpr double compactRadius = 12;
  static constexpr double expandedRadius = 20;

  // The widths are those of the content placed in the two wings.
  static IslandLayout layout(const IslandScreenMetrics& screen, IslandMode mode,
                             double leadingWidth, double trailingWidth);
};

}  // namespace lumo
