/*
 * Runs the island's geometry and its content rules through a caller's check function, one named
 * result per rule. The layouts are made first, compact and expanded for the same content widths,
 * so that the two modes can be compared with each other. The content and clock checks after them
 * use no geometry.
 */
#include <cmath>

#include "kit/ui-models/IslandGeometry.hpp"
#include "kit/ui-models/IslandStateModel.hpp"
#include "kit/ui-models/SelfCheck.hpp"

namespace lumo {

namespace {
bool near(double a, double b, double eps = 0.001) { return std::abs(a - b) <= eps; }
// Compares all four sides with the default tolerance of 0.001.
bool near(const Rect& a, const Rect& b) {
  return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);
}
}  // namespace

void runIslandSelftest(const SelfCheck& check) {
  const auto& n16 = IslandScreenMetrics::notched16;
  const auto& f27 = IslandScreenMetrics::flat27;
  const Rect notch = *n16.notch;
  // Content widths 20 and 44 serve each layout here: the leading one just reaches the minimum wing
  // of 44, the trailing one needs 68.
  const auto c = IslandGeometry::layout(n16, IslandMode::compact, 20, 44);
  const auto e = IslandGeometry::layout(n16, IslandMode::expanded, 20, 44);

  check("island.compact: fused with the notch, frame (747, 1131, 333, 38)",
        near(c.frame, {747, 1131, 333, 38}) && c.frame.maxY() == n16.frame.maxY() &&
            c.bottomRadius == 12 && !c.simulated);
  // Slots are relative to the frame, so frame.x is added before comparing with the notch: 747 + 14
  // + 20 = 781, which is 791 - 10.
  check("island.compact: wing content clears the notch by 10, wings at least 44",
        c.frame.x + c.leading.maxX() <= notch.minX() - 10 + 0.001 &&
            c.frame.x + c.trailing.minX() >= notch.maxX() + 10 - 0.001 &&
            notch.minX() - c.frame.x >= 44 && c.frame.maxX() - notch.maxX() >= 44);
  check("island.expanded: frame (701.5, 1067, 400, 102), slots and body in place",
        near(e.frame, {701.5, 1067, 400, 102}) && near(e.leading, {59.5, 64, 20, 38}) &&
            near(e.trailing, {320.5, 64, 44, 38}) && near(e.body, {14, 0, 372, 64}));
  // The wings must not jump when the strip opens: 701.5 + 59.5 and 747 + 14 are both 761. The
  // body's top, 1067 + 64 = 1131, meets the notch's lower edge.
  check("island.expanded: wing slots hold their compact screen positions",
        std::abs((e.frame.x + e.leading.x) - (c.frame.x + c.leading.x)) <= 0.5 &&
            std::abs((e.frame.x + e.trailing.x) - (c.frame.x + c.trailing.x)) <= 0.5 &&
            e.frame.maxY() == n16.frame.maxY() && e.body.maxY() + e.frame.y <= notch.minY() &&
            e.bottomRadius > c.bottomRadius);
  // A notch 20 from the left edge leaves no room for a centred 400 wide frame.
  const IslandScreenMetrics edge({0, 0, 1800, 1169}, Rect{20, 1131, 221, 38});
  const auto shifted = IslandGeometry::layout(edge, IslandMode::expanded, 20, 44);
  const auto unshifted = IslandGeometry::layout(edge, IslandMode::compact, 20, 44);
  // The compact strip is not shifted and starts at -24, since its wings have to stay beside the
  // notch.
  check("island.expanded: a notch near the edge shifts the frame to touch it; compact never",
        shifted.frame.x == 0 && unshifted.frame.x == 20 - 44);

  const auto fc = IslandGeometry::layout(f27, IslandMode::compact, 20, 44);
  const auto fe = IslandGeometry::layout(f27, IslandMode::expanded, 20, 44);
  // The content needs only 106, so the minimum of 132 applies: 1280 - 66 = 1214. The radius is
  // half of the height 34.
  check("island.flat: compact pill (1214, 1406, 132, 34), simulated",
        near(fc.frame, {1214, 1406, 132, 34}) && fc.simulated && fc.bottomRadius == 17);
  check("island.flat: expanded (1080, 1342, 400, 98), band above the body",
        near(fe.frame, {1080, 1342, 400, 98}) && fe.leading.x == 148 && fe.trailing.x == 208 &&
            fe.leading.y == 64 && near(fe.body, {14, 0, 372, 64}) && fe.frame.midX() == 1280);

  using K = IslandContent::Kind;
  // The braces below fill IslandSignals in order: call active, seconds, healthy, phrase,
  // distilling.
  const auto content = [](IslandSignals s) { return IslandStateModel::content(s); };
  check("island.content: all off is hidden", content({}).kind == K::hidden);
  check("island.content: an unhealthy call is an alert, even a long one",
        content({true, 99999, false, std::nullopt, false}).kind == K::alert);
  check("island.content: a healthy call shows the clock",
        content({true, 723, true, std::nullopt, false}) == IslandContent::listening("12:03"));
  // The second case has distilling on as well, so a phrase of blanks must give way to the next
  // rule and not hide the strip.
  check("island.content: a phrase outranks distilling; a blank phrase falls through",
        content({false, 0, false, "fixing", true}) == IslandContent::working("fixing") &&
            content({false, 0, false, "  ", true}) == IslandContent::working("Reading your day…"));
  check("island.content: silence without a call is not an alert",
        content({false, 0, false, std::nullopt, false}).kind == K::hidden);
  bool titled = true;
  // One value of each visible kind; a single missing title or hint turns the flag false for good.
  for (const auto& v :
       {IslandContent::alert("x"), IslandContent::listening("1:00"), IslandContent::working("y")}) {
    titled = titled && IslandStateModel::expandedTitle(v, 0) && IslandStateModel::expandedHint(v);
  }
  // A hidden strip has no title even with 3 items caught.
  check("island.content: every visible content has a title and a hint; hidden has neither",
        titled && !IslandStateModel::expandedTitle(IslandContent::hidden(), 3) &&
            !IslandStateModel::expandedHint(IslandContent::hidden()));
  // Covers both sides of the hour: 3599 is still m:ss, while 3661 = 3600 + 60 + 1 takes the longer
  // form.
  check("island.clock: 0:00, 1:03, 12:03, 59:59, 1:01:01, negatives 0:00",
        IslandStateModel::clock(0) == "0:00" && IslandStateModel::clock(63) == "1:03" &&
            IslandStateModel::clock(723) == "12:03" && IslandStateModel::clock(3599) == "59:59" &&
            IslandStateModel::clock(3661) == "1:01:01" && IslandStateModel::clock(-5) == "0:00");
}

}  // namespace lumo
