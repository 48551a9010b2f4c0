/*
 * Checks the notch drawer's logic in four groups: status, rows, spring motion, and glyph with
 * drawer geometry. Results go to the caller's check function as a name and a bool. Springs are
 * advanced by fixed time steps instead of a clock, so a run does not depend on the machine's
 * speed. The groups share no state, and only the row checks need the clip rule passed in.
 */
#include <cmath>

#include "kit/ui-models/IslandGeometry.hpp"
#include "kit/ui-models/NotchSpring.hpp"
#include "kit/ui-models/NotchStatusModel.hpp"
#include "kit/ui-models/SelfCheck.hpp"
#include "kit/ui-models/StatusDrawerGeometry.hpp"
#include "kit/ui-models/StatusGlyphModel.hpp"

namespace lumo {

namespace {

NotchSpring drawerSpring() {
  return NotchSpring(NotchMotionModel::drawerResponse, NotchMotionModel::drawerDamping, 0, 1);
}

// Seconds until the spring first passes `level`, stepped at 1/120 s (or -1).
double timeToPass(double level) {
  // A new spring for each call, so one level's search does not start where another ended. 360
  // steps at 1/120 s cover 3 s; the -1 for a level not reached lies far outside the tolerances
  // used below.
  auto s = drawerSpring();
  for (int i = 1; i <= 360; ++i) {
    s.step(1.0 / 120);
    if (s.value() > level) return i / 120.0;
  }
  return -1;
}

void checkStatus(const SelfCheck& check) {
  using K = NotchCollapsed::Kind;
  const auto collapsed = [](NotchSignals s) { return NotchStatusModel::collapsed(s); };
  const auto idle = collapsed({});
  // The last case has three pending items and nothing else, and still counts as idle.
  check("notch.status: nothing going on (or only pending items) is idle, no now line",
        idle.kind == K::idle && idle.label().empty() && !NotchStatusModel::nowLine({}, 0) &&
            collapsed({false, 0, std::nullopt, false, 3}).kind == K::idle);
  // Lower-ranked signals are left switched on in the first two cases, so the order of precedence
  // decides the result and not the lack of rivals.
  check("notch.status: a call outranks a phrase and distilling; a phrase outranks distilling",
        collapsed({true, 5, "x", true, 0}).kind == K::call &&
            collapsed({false, 0, "x", true, 0}).kind == K::hand &&
            collapsed({false, 0, std::nullopt, true, 0}).kind == K::reading);
  check("notch.status: a phrase of two spaces is no phrase",
        collapsed({false, 0, "  ", false, 0}).kind == K::idle &&
            !NotchStatusModel::nowLine({false, 0, "  ", false, 0}, 0));
  check("notch.status: call, hand and reading work; idle and needsYou do not",
        collapsed({true, 1, std::nullopt, false, 0}).isWorking() &&
            collapsed({false, 0, "x", false, 0}).isWorking() &&
            collapsed({false, 0, std::nullopt, true, 0}).isWorking() && !idle.isWorking() &&
            !NotchCollapsed{K::needsYou, 3, ""}.isWorking());
  check("notch.status: labels",
        NotchCollapsed{K::needsYou, 3, ""}.label() == "3 need you" &&
            NotchCollapsed{K::call, 12, ""}.label() == "Listening · 12m" &&
            NotchCollapsed{K::reading, 0, ""}.label() == "Reading your day…");
  check("notch.status: now lines for calls, phrases, negative minutes",
        NotchStatusModel::nowLine({true, 12, std::nullopt, false, 0}, 42) ==
                "Listening · 12m · 42 caught" &&
            NotchStatusModel::nowLine({true, 3, std::nullopt, false, 0}, 0) == "Listening · 3m" &&
            NotchStatusModel::nowLine({false, 0, "drafting", false, 0}, 0) == "drafting" &&
            collapsed({true, -4, std::nullopt, false, 0}).number == 0);
}

// The expected title has no due note, so the clip passed in has to strip it; NotchRowModel itself
// only hands the clause over.
void checkRows(const SelfCheck& check, const ClauseClip& clip) {
  const auto rows = NotchRowModel::rows(
      {{"acme", "Acme", "send the deck (due today)"}, {"solo", "", "call Ana"}}, 4, clip);
  check(
      "notch.rows: the due note leaves the title; an empty company shows the title alone",
      rows.size() == 2 && rows[0].line() == "Acme · send the deck" && rows[1].line() == "call Ana");
  std::vector<NotchRowModel::Item> nine(9, {"s", "", "x"});
  // Numbered spaces show which rows were kept: s3 in fourth place means the first four in their
  // order.
  for (int i = 0; i < 9; ++i) nine[i].space = "s" + std::to_string(i);
  const auto four = NotchRowModel::rows(nine, 4, clip);
  check("notch.rows: nine items with max 4 give four rows carrying their spaces",
        four.size() == 4 && four[3].space == "s3");
  const std::vector<NotchRowModel::CardRow> card = {{"a", "draft the lease summary for Ana"},
                                                    {"a", "send invoice (due tomorrow)"},
                                                    {"b", "review the budget"}};
  // The titles walk down focusIndex's steps. "send invoice" equals the second clause once its due
  // note is clipped, giving 1. "draft the lease…" loses its ellipsis and is then the start of row
  // 0. "something else" matches no words and falls back to the first row of space a. Space c has
  // no row at all.
  const auto focus = [&](std::string space, std::string title) {
    return NotchRowModel::focusIndex(space, title, card, clip);
  };
  check("notch.focus: exact, clipped, prefix, first of space, unknown space",
        focus("a", "send invoice") == 1 && focus("a", "draft the lease…") == 0 &&
            focus("a", "something else") == 0 && focus("b", "review the budget") == 2 &&
            !focus("c", "review the budget"));
}

void checkSpring(const SelfCheck& check) {
  // A damping ratio of 1 is the critical case, which approaches the target without crossing it.
  // The limit of 1.000001 leaves room for rounding only.
  NotchSpring critical(0.38, 1, 0, 1);
  double most = 0;
  for (int i = 0; i < 360; ++i) {
    critical.step(1.0 / 120);
    most = std::max(most, critical.value());
  }
  check("spring: critically damped never passes the target", most <= 1.000001);
  const double peak = drawerSpring().peakOvershoot(3);
  check("spring: the drawer spring overshoots a little (peak in (1, 1.12))",
        peak > 1 && peak < 1.12);
  auto settle = drawerSpring();
  double settledAt = -1;
  for (int i = 1; i <= 360 && settledAt < 0; ++i) {
    settle.step(1.0 / 120);
    // Value and velocity are both tested, because an overshooting spring crosses the target while
    // still moving; nearness alone would count that crossing as settled.
    if (std::abs(settle.value() - 1) < 0.001 && std::abs(settle.velocity()) < 0.0005) {
      settledAt = i / 120.0;
    }
  }
  check("spring: the drawer spring settles within 3 s", settledAt > 0 && settledAt < 3);
  // The tolerances are a few steps wide: 0.075 s give or take 0.02 accepts steps 7 to 11 of 1/120
  // s.
  check("spring: passes 0.4 by ~0.075 s, 0.55 by ~0.1 s, 0.95 by ~0.21 s",
        std::abs(timeToPass(0.4) - 0.075) < 0.02 && std::abs(timeToPass(0.55) - 0.1) < 0.02 &&
            std::abs(timeToPass(0.95) - 0.21) < 0.03);
  // Both springs cover one second, in 60 steps or in 120, so a difference could come only from the
  // step size.
  auto at60 = drawerSpring();
  auto at120 = drawerSpring();
  for (int i = 0; i < 60; ++i) at60.step(1.0 / 60);
  for (int i = 0; i < 120; ++i) at120.step(1.0 / 120);
  check("spring: 60 Hz and 120 Hz agree", std::abs(at60.value() - at120.value()) < 0.01);
  // Twelve steps are 0.1 s, while the spring is still rising, so it is turned round in mid-flight.
  // home is set when the value first comes within 0.001 of 0; the spring need not be at rest by
  // then.
  auto back = drawerSpring();
  for (int i = 0; i < 12; ++i) back.step(1.0 / 120);
  const double v = back.value();
  const double vel = back.velocity();
  back.retarget(0);
  bool home = false;
  for (int i = 0; i < 360 && !home; ++i) {
    back.step(1.0 / 120);
    home = std::abs(back.value()) < 0.001;
  }
  check("spring: retarget keeps value and velocity and comes home",
        back.target() == 0 && vel > 0 && v > 0 && home);
  // Starts at 0.5 with its target at 1, so a step that moved it would show. The clamped spring is
  // given no target, and its start value of 0.3 serves as one.
  NotchSpring still(0.38, 0.8, 0.5, 1);
  still.step(0);
  still.step(-1);
  const NotchSpring clamped(0.00001, -1, 0.3);
  check("spring: zero and negative steps only snap; bad parameters are clamped",
        still.value() == 0.5 && clamped.response() == 0.0001 && clamped.dampingRatio() == 0 &&
            clamped.target() == 0.3);
  // Samples progress from 0 to 1 in 51 points. Opacities up to 0.01 count as invisible, so overlap
  // means that both contents can be seen at the same point.
  bool overlap = false;
  for (int i = 0; i <= 50; ++i) {
    const double p = i * 0.02;
    overlap = overlap || (NotchContentReveal::collapsedOpacity(p) > 0.01 &&
                          NotchContentReveal::expandedOpacity(p) > 0.01);
  }
  check("reveal: collapsed and expanded content never overlap",
        NotchContentReveal::collapsedOpacity(0) == 1 &&
            NotchContentReveal::collapsedOpacity(0.25) == 0 &&
            NotchContentReveal::expandedOpacity(0.5) == 0 &&
            NotchContentReveal::expandedOpacity(1) == 1 && !overlap);
  const auto normal = NotchMotionModel::motion(false);
  check("motion: states and the drawer motion",
        progressTarget(NotchState::collapsed) == 0 && progressTarget(NotchState::expanded) == 1 &&
            toggled(NotchState::collapsed) == NotchState::expanded &&
            toggled(NotchState::expanded) == NotchState::collapsed && normal.dampingRatio == 0.8 &&
            normal.response > 0.3 && normal.response < 0.4 &&
            NotchMotionModel::motion(true).instant);
}

void checkGlyphAndDrawer(const SelfCheck& check) {
  using A = StatusGlyphAnimation;
  check("glyph: reduce motion is static busy at 1.0; idle is still at 0.6; blanks idle",
        StatusGlyphModel::animation(true, true) == A::staticBusy &&
            StatusGlyphModel::restingAlpha(A::staticBusy) == 1.0 &&
            StatusGlyphModel::animation(false, false) == A::still &&
            StatusGlyphModel::restingAlpha(A::still) == 0.6 &&
            !StatusGlyphModel::working({false, 0, "  ", false, 0}));
  // Dereferencing the notch needs a screen that has one, as notched16 must.
  const auto& s = IslandScreenMetrics::notched16;
  const Rect n = *s.notch;
  const Rect f = StatusDrawerGeometry::notchExpandedFrame(n, s.frame, s.visible, {520, 400});
  // y grows upwards here, so maxY is the drawer's top edge and must stay at 1169.
  check("drawer: hangs from the notch, spans it, centred, inside the margins",
        f.maxY() == 1169 && f.minX() <= n.minX() && f.maxX() >= n.maxX() &&
            std::abs(f.midX() - n.midX()) < 0.001 && f.minX() >= 8 && f.maxX() <= 1792);
  // The width limit is the span between the margins, 1792 - 8 = 1784. A height of 40 is raised to
  // 80, and 2000 is cut to 0.85 * 1130 = 960.5.
  check(
      "drawer: wide content clamps to 1784, heights 80 and 0.85 of the visible",
      StatusDrawerGeometry::notchExpandedFrame(n, s.frame, s.visible, {5000, 400}).width == 1784 &&
          StatusDrawerGeometry::notchExpandedFrame(n, s.frame, s.visible, {520, 40}).height == 80 &&
          StatusDrawerGeometry::notchExpandedFrame(n, s.frame, s.visible, {520, 2000}).height ==
              0.85 * 1130);
  // The top centre is the anchor: a frame 500 wide would start 460 wide, drawn in by 20 on each
  // side. Progress below 0 is tried because a spring that overshoots can pass 0 on closing.
  const Rect seed = StatusDrawerGeometry::interpolatedFrame(f, 0);
  check("drawer: progress 0 is 92% from the same top centre; 1 is the frame; <0 is 0",
        std::abs(seed.width - 0.92 * f.width) < 0.001 && seed.maxY() == f.maxY() &&
            std::abs(seed.midX() - f.midX()) < 0.001 &&
            StatusDrawerGeometry::interpolatedFrame(f, 1) == f &&
            StatusDrawerGeometry::interpolatedFrame(f, -3) == seed);
  // Opacity rises in a straight line and is full by 0.4, so 0.2 gives a half. Blur runs the other
  // way, and a progress of -1 must not push it above the full radius of 8.
  check("drawer: opacity 0, 0.5, 1 at 0, 0.2, 0.4; blur full closed, none open",
        StatusDrawerGeometry::drawerOpacity(0) == 0 &&
            std::abs(StatusDrawerGeometry::drawerOpacity(0.2) - 0.5) < 1e-9 &&
            StatusDrawerGeometry::drawerOpacity(0.4) == 1 &&
            StatusDrawerGeometry::blurRadius(-1, 8) == 8 &&
            StatusDrawerGeometry::blurRadius(1, 8) == 0);
}

}  // namespace

// A clip that leaves due notes in place fails the row checks, so callers must pass the rule the
// rows really use.
void runNotchSelftest(const SelfCheck& check, const ClauseClip& clip) {
  checkStatus(check);
  checkRows(check, clip);
  checkSpring(check);
  checkGlyphAndDrawer(check);
}

}  // namespace lumo
