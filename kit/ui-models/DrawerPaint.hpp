#pragma once
#include <optional>

#include "kit/ui-models/Geometry.hpp"

namespace lumo {

// The drawer at one progress value of its spring: frame, corners, shadow, opacities and
// blur. Fused drawers (hanging from the strip) have square top corners.
struct DrawerPaint {
  static constexpr double radius = 13;
  static constexpr double statusContentInset = 12;
  static constexpr double maxBlur = 8;

  Rect frame;
  double topRadius = radius;
  double bottomRadius = radius;
  double shadowOpacity = 0;
  double panelOpacity = 0;
  double contentOpacity = 0;
  double blurRadius = 0;  // 0: no blur at all
  bool operator==(const DrawerPaint&) const = default;

  static DrawerPaint at(double progress, const Rect& expanded, bool fused, bool reduceMotion);
  // The card's distance from the drawer's top: below the strip when fused, else 12.
  static double topInset(const std::optional<Rect>& anchor);
  // The open frame. Hosted cards are at least 320 wide; the live content at least 460.
  // `content` is the card's (or live content's) fitting size.
  static Rect expandedFrame(const std::optional<Rect>& anchor,
                            const std::optional<Rect>& buttonFrame, const Rect& screenFrame,
                            const Rect& visibleFrame, Size content, bool hostsCard);
  // Where the drawer hangs on a screen without a notch: the top middle of `r` (a screen or
  // the strip) as an anchor of no height, so no tab is kept above the card.
  static Rect edgeAnchor(const Rect& r) { return {r.midX(), r.maxY(), 0, 0}; }
  // The stand-in for a tray icon that reports no geometry: 24 × 22 at the top right.
  static Rect substituteButton(const Rect& screenFrame);
};

}  // namespace lumo
