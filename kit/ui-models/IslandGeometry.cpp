/*
 * Computes where the island strip sits on a screen and where its wings and body lie inside it. A
 * screen with a notch gets wings on both sides of the notch, and any other screen gets a centred
 * pill. Both layouts work out the compact width first and build the expanded frame from it. Y
 * grows upwards, so frames hang from maxY and the body starts at 0 below the wings.
 */
#include "kit/ui-models/IslandGeometry.hpp"

#include <algorithm>

namespace lumo {

const IslandScreenMetrics IslandScreenMetrics::notched16{
    {0, 0, 1800, 1169}, Rect{791, 1131, 221, 38}, Rect{0, 0, 1800, 1130}};
const IslandScreenMetrics IslandScreenMetrics::flat27{
    {0, 0, 2560, 1440}, std::nullopt, Rect{0, 0, 2560, 1415}};

namespace {

using G = IslandGeometry;

IslandLayout notchedLayout(const Rect& s, const Rect& n, IslandMode mode, double wl, double wt) {
  // Content widths 20 and 44 give wings of 44 and 68, so beside a 221 wide notch the strip is 333
  // wide. The 24 taken off each slot below is wingPad + notchGap.
  const double lw = std::max(G::minWing, wl + G::wingPad + G::notchGap);
  const double tw = std::max(G::minWing, wt + G::wingPad + G::notchGap);
  const double compact = lw + n.width + tw;
  if (mode == IslandMode::compact) {
    return {{n.minX() - lw, s.maxY() - n.height, compact, n.height},
            {G::wingPad, 0, lw - 24, n.height},
            {lw + n.width + G::notchGap, 0, tw - 24, n.height},
            {},
            G::compactRadius,
            false};
  }
  // The wing slots keep their compact screen positions; only the body is added below.
  const double w = std::max(G::bodyWidth, compact);
  const double h = n.height + G::bodyHeight;
  // Centred on the notch, then pushed back inside the screen: a notch at x 20 would give -69.5 and
  // becomes 0. If the frame were wider than the screen, its right edge would be the one kept.
  const double x = std::min(s.maxX() - w, std::max(s.minX(), n.midX() - w / 2));
  return {{x, s.maxY() - h, w, h},
          {n.minX() - x - lw + G::wingPad, G::bodyHeight, lw - 24, n.height},
          {n.minX() - x + n.width + G::notchGap, G::bodyHeight, tw - 24, n.height},
          {G::wingPad, 0, w - 2 * G::wingPad, G::bodyHeight},
          G::expandedRadius,
          false};
}

IslandLayout flatLayout(const Rect& s, IslandMode mode, double wl, double wt) {
  const double compact = std::max(132.0, G::wingPad + wl + G::flatGap + wt + G::wingPad);
  if (mode == IslandMode::compact) {
    return {{s.midX() - compact / 2, s.maxY() - G::flatHeight, compact, G::flatHeight},
            {G::wingPad, 0, wl, G::flatHeight},
            {compact - G::wingPad - wt, 0, wt, G::flatHeight},
            {},
            G::flatHeight / 2,
            true};
  }
  const double w = std::max(G::bodyWidth, compact);
  // Insets the wings by half the added width so they stay put on screen: (400 - 132) / 2 + 14 =
  // 148.
  const double p = (w - compact) / 2 + G::wingPad;
  const double h = G::flatHeight + G::bodyHeight;
  return {{s.midX() - w / 2, s.maxY() - h, w, h},
          {p, G::bodyHeight, wl, G::flatHeight},
          {w - p - wt, G::bodyHeight, wt, G::flatHeight},
          {G::wingPad, 0, w - 2 * G::wingPad, G::bodyHeight},
          G::expandedRadius,
          true};
}

}  // namespace

IslandLayout IslandGeometry::layout(const IslandScreenMetrics& screen, IslandMode mode,
                                    double leadingWidth, double trailingWidth) {
  if (screen.notch)
    return notchedLayout(screen.frame, *screen.notch, mode, leadingWidth, trailingWidth);
  return flatLayout(screen.frame, mode, leadingWidth, trailingWidth);
}

}  // namespace lumo
