#pragma once
#include <optional>

#include "kit/ui-models/IslandGeometry.hpp"
#include "kit/ui-models/IslandStateModel.hpp"

namespace lumo {

// The strip at one moment of its two springs (presence: out of the notch; expand: the
// body below). Rectangles inside the frame are in the frame's own y-up coordinates.
struct StripPaint {
  Rect frame;
  double bottomRadius = 0;
  double shadowOpacity = 0;
  Rect leading;
  Rect trailingText;
  Rect bodyTitle;
  Rect bodyHint;
  double contentOpacity = 0;   // glyph
  double trailingOpacity = 0;  // right-wing text
  double bodyOpacity = 0;
  bool operator==(const StripPaint&) const = default;

  static constexpr double maxTrailingWidth = 220;
  static constexpr int phraseMax = 32;

  static StripPaint at(double presence, double expand, const IslandLayout& compact,
                       const IslandLayout& expanded, const std::optional<Rect>& notch);
  // Where the strip grows from: the notch, or a pill 60% as wide as the compact strip.
  static Rect seed(const IslandLayout& compact, const std::optional<Rect>& notch);
  static double leadingWidth(const IslandContent& content);
  // From the measured width of the right-wing text.
  static double trailingWidth(double textWidth);
  // Where the drawer hangs: the notch, else the compact strip for this content (a hidden
  // strip measures as 15 and 44).
  static Rect anchorRect(const IslandScreenMetrics& screen, const IslandContent& content,
                         double textWidth);
};

}  // namespace lumo
