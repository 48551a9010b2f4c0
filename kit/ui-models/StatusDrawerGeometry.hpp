#pragma once
#include "kit/ui-models/Geometry.hpp"

namespace lumo {

// Where the drawer stands when open, and how it scales, fades and blurs while it springs.
struct StatusDrawerGeometry {
  static constexpr double topGap = 6;
  static constexpr double screenMargin = 8;
  static constexpr double minScale = 0.92;
  // The share of the visible frame's height an open drawer takes at most.
  static constexpr double tallestShare = 0.85;

  // The most an open drawer can show on a visible frame this tall.
  static double tallestHeight(double visibleHeight) { return visibleHeight * tallestShare; }

  // Hanging from the notch (or the strip standing in for one), flush with the screen top.
  static Rect notchExpandedFrame(Rect notch, Rect screenFrame, Rect visibleFrame, Size content);
  // Under the tray icon: topGap below the top of the visible frame and below the icon.
  static Rect expandedFrame(Rect buttonFrame, Rect visibleFrame, Size content);
  // Scaled about the top centre; a spring's overshoot grows it slightly past rest.
  static Rect interpolatedFrame(Rect expanded, double progress,
                                double minScale = StatusDrawerGeometry::minScale);
  static double drawerOpacity(double progress);
  static double blurRadius(double progress, double maxBlur);
};

}  // namespace lumo
