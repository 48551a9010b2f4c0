/*
 * Checks the takeover rules and geometry through a SelfCheck callback that takes a name and a
 * condition. runTakeoverSelftest runs the policy checks, then the geometry ones. Each policy case
 * has a TakeoverPolicy of its own, so grants in one cannot spend the budget or start the debounce
 * of another. Within a case the && chain fixes the order of the admit calls.
 */
#include <cmath>

#include "kit/ui-models/NotchSpring.hpp"
#include "kit/ui-models/SelfCheck.hpp"
#include "kit/ui-models/TakeoverPolicy.hpp"

namespace lumo {

namespace {
using E = TakeoverEvent;
constexpr auto T = TakeoverDecision::takeover;
constexpr auto A = TakeoverDecision::ambient;

void checkPolicy(const SelfCheck& check) {
  TakeoverPolicy quiet(2, 20);
  bool ambient = true;
  int t = 0;
  for (E e : {E::routineStatus, E::needsYou, E::toast, E::dayCard}) {
    // The times run 0, 1, 2, 0: even a clock that steps back makes no difference, since these
    // kinds are refused before time is looked at.
    ambient = ambient && !mayTakeOver(e) && quiet.admit(e, t++ % 3) == A;
  }
  check(
      "takeover: only a call start and a finished session may take over",
      mayTakeOver(E::callStart) && mayTakeOver(E::sessionComplete) && ambient && quiet.used() == 0);
  TakeoverPolicy two(2, 20);
  check(
      "takeover: a call at 0 and a session at 1 share the budget",
      two.admit(E::callStart, 0) == T && two.admit(E::sessionComplete, 1) == T && two.used() == 2);
  // The second call comes 100 s after the first, well past the debounce, so only the budget can
  // refuse it.
  TakeoverPolicy one(1, 20);
  check("takeover: budget 1 refuses a second call past the debounce",
        one.admit(E::callStart, 0) == T && one.admit(E::callStart, 100) == A);
  TakeoverPolicy spent(2, 20);
  check("takeover: budget 2 is exhausted after two grants",
        spent.admit(E::callStart, 0) == T && spent.admit(E::sessionComplete, 100) == T &&
            spent.admit(E::callStart, 200) == A && spent.used() == 2 && spent.exhausted());
  TakeoverPolicy zero(0, 20);
  check("takeover: budget 0 never grants",
        zero.admit(E::callStart, 0) == A && zero.admit(E::sessionComplete, 50) == A);
  // The grant at 100 closes the window until 120. Had the refusal at 119.9 restarted it, the call
  // at 121 would be refused as well.
  TakeoverPolicy ten(10, 20);
  check("takeover: the debounce refuses within 20 s without extending the window",
        ten.admit(E::callStart, 100) == T && ten.admit(E::callStart, 105) == A &&
            ten.admit(E::callStart, 119.9) == A && ten.used() == 1 &&
            ten.admit(E::callStart, 121) == T);
  // A budget of 10 keeps the budget out of the result, leaving the debounce as the only possible
  // refusal.
  TakeoverPolicy classes(10, 20);
  check("takeover: the debounce is per class",
        classes.admit(E::callStart, 0) == T && classes.admit(E::sessionComplete, 1) == T);
  // The session fails on budget alone; the call at 1 fails on both counts.
  TakeoverPolicy both(1, 20);
  both.admit(E::callStart, 0);
  check("takeover: over budget and debounced both give ambient",
        both.admit(E::sessionComplete, 50) == A && both.admit(E::callStart, 1) == A);
}

void checkGeometry(const SelfCheck& check) {
  const Rect visible{0, 0, 1512, 944};
  // The content is below both caps (907.2 by 755.2), so it keeps its size. The centre sits at 472
  // + 0.06 * 944 = 528.64.
  const Rect rest = TakeoverGeometry::restFrame({460, 360}, visible, 0.6, 0.8);
  check("takeover.rest: 460 wide, centred, a little above the middle, inside the screen",
        rest.width == 460 && rest.midX() == 756 && rest.midY() > visible.midY() &&
            rest.midY() - visible.midY() < 0.15 * 944 && rest.minX() >= 0 && rest.minY() >= 0 &&
            rest.maxX() <= 1512 && rest.maxY() <= 944);
  const Rect huge = TakeoverGeometry::restFrame({5000, 5000}, visible, 0.6, 0.8);
  check("takeover.rest: huge content is clamped by the fractions",
        huge.width <= 0.6 * 1512 && huge.height <= 0.8 * 944);
  const Point top = TakeoverGeometry::topCenterAnchor({0, 0, 1512, 982});
  check("takeover.anchor: the entrance anchor is the top centre", top == Point{756, 982});
  const auto at = [&](Point anchor, double p) {
    return TakeoverGeometry::interpolatedFrame(rest, anchor, p);
  };
  // The seed is 0.16 * 460 = 73.6 wide. Halfway the scale is 0.58, which gives 266.8.
  const Rect seed = at(top, 0);
  check("takeover.entrance: 1 is rest, 0 a 16% seed on the anchor, growing down",
        at(top, 1) == rest && seed.center() == top &&
            std::abs(seed.width - 0.16 * rest.width) < 1e-9 &&
            at(top, 0).midY() > at(top, 0.5).midY() && at(top, 0.5).midY() > rest.midY() &&
            seed.width < at(top, 0.5).width && at(top, 0.5).width < rest.width);
  const Point status = TakeoverGeometry::statusAnchor({1440, 960, 26, 22});
  // Halfway the centre is at (1104.5, 749.82), between the rest centre and the button on both
  // axes.
  const Rect half = at(status, 0.5);
  check("takeover.tether: back to the button's centre through up-and-right",
        status == Point{1453, 971} && at(status, 1) == rest && at(status, 0).center() == status &&
            at(status, 0).width <= 0.16 * rest.width + 1e-9 && half.midX() > rest.midX() &&
            half.midY() > rest.midY() && half.midX() < status.x && half.midY() < status.y &&
            at(status, 0).width < half.width && half.width < rest.width);
  check("takeover: negative progress is the seed, never a negative size",
        at(top, -2) == seed && at(top, -2).width > 0);
  NotchSpring spring(NotchMotionModel::drawerResponse, NotchMotionModel::drawerDamping, 0, 1);
  // 360 steps of 1/120 s make the 3 s, with the same response and damping TakeoverMotion uses.
  for (int i = 0; i < 360; ++i) spring.step(1.0 / 120);
  check("takeover: the presenter's spring settles within 3 s", spring.isSettled());
}
}  // namespace

void runTakeoverSelftest(const SelfCheck& check) {
  checkPolicy(check);
  checkGeometry(check);
}

}  // namespace lumo
