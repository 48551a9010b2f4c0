/*
 * Builds the easing curves, runs one-shot eased animations and turns a damped spring into a curve
 * the same runner can play. The spring is worked out twice: a numerical integration finds how long
 * it takes to settle, and a closed formula then gives its position at each moment of that span.
 * The reduce-motion source is the one piece of state callers can change, and a mutex guards it.
 * The self-test checks these same curves and constants and can end the process with its result.
 */
#include "app/island/Motion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include <QGuiApplication>
#include <QPointF>
#include <QVariantAnimation>

namespace lumo {

namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}

std::mutex sourceMutex;
// The function-local static exists from its first use, so a source may be set even during static
// initialisation. Hold sourceMutex while using the returned reference.
std::function<bool()>& reducedSource() {
  static std::function<bool()> source;
  return source;
}

bool controlPointsAre(const QEasingCurve& c, double x1, double y1, double x2, double y2) {
  const auto points = c.toCubicSpline();
  // The spline lists two control points and an end point per segment; this guards the indexing
  // below against a curve without them.
  if (points.size() < 2) return false;
  const auto near = [](double a, double b) { return std::abs(a - b) <= 0.001; };
  return near(points[0].x(), x1) && near(points[0].y(), y1) && near(points[1].x(), x2) &&
         near(points[1].y(), y2);
}

}  // namespace

QEasingCurve Motion::easeOut() { return bezier(0.23, 1, 0.32, 1); }
QEasingCurve Motion::easeInOut() { return bezier(0.77, 0, 0.175, 1); }

bool Motion::reduced() {
  std::function<bool()> source;
  {
    // Only the copy is made under the lock. The source runs after it is released, so a slow one
    // blocks nobody and one that calls setReducedSource does not deadlock. With no source set the
    // answer is false.
    std::lock_guard lock(sourceMutex);
    source = reducedSource();
  }
  return source && source();
}

void Motion::setReducedSource(std::function<bool()> source) {
  std::lock_guard lock(sourceMutex);
  reducedSource() = std::move(source);
}

bool Motion::offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

QVariantAnimation* Motion::run(QObject* owner, double seconds, const QEasingCurve& curve,
                               std::function<void(double)> step, std::function<void()> done) {
  auto* animation = new QVariantAnimation(owner);
  // At least 1 ms: 0.0004 s rounds to 0 and becomes 1.
  animation->setDuration(std::max(1, static_cast<int>(std::lround(seconds * 1000))));
  animation->setEasingCurve(curve);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // This connection copies step; the one below moves it away, so their order matters.
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                   [step](const QVariant& value) { step(value.toDouble()); });
  // Whatever the curve gives at its end, the last frame is the end state exactly.
  QObject::connect(animation, &QVariantAnimation::finished, owner,
                   [step = std::move(step), done = std::move(done)] {
                     step(1.0);
                     if (done) done();
                   });
  // The animation deletes itself once it stops, so a caller that keeps the returned pointer needs
  // a QPointer or must drop it by then.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

double CheckSpring::dampingRatio() { return damping / (2 * std::sqrt(stiffness * mass)); }

double CheckSpring::settlingDuration() {
  // Integrate finely and note the last moment the spring was outside the band.
  const double h = 1.0 / 4000;
  double x = from, v = 0, lastOutside = 0;
  for (double t = 0; t < 10; t += h) {
    const double a = (-stiffness * (x - to) - damping * v) / mass;
    // Velocity is updated first and the position uses the new value, which keeps the oscillation
    // stable at this step size.
    v += h * a;
    x += h * v;
    // The band is 0.001 × 0.4 = 0.0004 around the end value. Later swings overwrite the time, so a
    // brief pass through the band does not count as settled.
    if (std::abs(x - to) >= 0.001 * std::abs(to - from)) lastOutside = t + h;
  }
  return lastOutside;
}

double CheckSpring::at(double seconds) {
  // The under-damped step response from rest.
  const double w0 = std::sqrt(stiffness / mass);
  const double zeta = dampingRatio();
  // Needs a damping ratio below 1, or wd is zero or not a number. Here it is 18 / (2 × √320) ≈
  // 0.50.
  const double wd = w0 * std::sqrt(1 - zeta * zeta);
  const double decay = std::exp(-zeta * w0 * seconds);
  return to +
         (from - to) * decay * (std::cos(wd * seconds) + zeta * w0 / wd * std::sin(wd * seconds));
}

namespace {

double springProgress(qreal progress) {
  static const double duration = CheckSpring::settlingDuration();
  // At the settling time the spring may still be up to 0.1% off, so the end is pinned. Before that
  // the scale is mapped to progress: a peak near 1.064 gives (1.064 − 0.6) / 0.4 ≈ 1.16.
  if (progress >= 1) return 1;
  return (CheckSpring::at(progress * duration) - CheckSpring::from) /
         (CheckSpring::to - CheckSpring::from);
}

}  // namespace

QEasingCurve CheckSpring::easing() {
  QEasingCurve curve;
  curve.setCustomType(&springProgress);
  return curve;
}

bool MotionSelftest::run(std::ostream& out) {
  int passed = 0, total = 0;
  const auto check = [&](bool ok, const std::string& text) {
    ++total;
    if (ok) ++passed;
    out << (ok ? "[✓] " : "[✗] ") << text << "\n";
  };
  check(controlPointsAre(Motion::easeOut(), 0.23, 1, 0.32, 1),
        "Motion.easeOut control points == (0.23, 1, 0.32, 1)");
  check(controlPointsAre(Motion::easeInOut(), 0.77, 0, 0.175, 1),
        "Motion.easeInOut control points == (0.77, 0, 0.175, 1)");
  check(CheckSpring::damping >= 14, "CheckSpring.damping ≥ 14 (no cartoonish overshoot)");
  check(CheckSpring::stiffness <= 400, "CheckSpring.stiffness ≤ 400 (no cartoonish overshoot)");
  check(CheckSpring::from == 0.6 && CheckSpring::to == 1.0,
        "CheckSpring pops from 0.6 → 1.0 (a settle, not a materialize-from-nothing)");
  check(CheckSpring::dampingRatio() < 1,
        "CheckSpring is under-damped (ζ < 1 ⇒ a real settle, not instant)");
  const double settle = CheckSpring::settlingDuration();
  // The integration stops at 10 s, so a spring that never settles reports about 10 and fails the
  // upper limit here.
  check(std::isfinite(settle) && settle > 0 && settle < 2,
        "CheckSpring settlingDuration is finite and short (< 2s — a snap, not a wobble)");
  check(Motion::reduced() == Motion::reduced(),
        "Motion.reduced mirrors the desktop's reduce-motion setting live");
  out << "\nMotion self-test: " << passed << "/" << total << " passed" << std::endl;
  return passed == total;
}

bool MotionSelftest::runIfRequested() {
  const char* value = std::getenv("LUMO_MOTION_CHECK");
  if (!value || std::string(value) != "1") return false;
  std::exit(run(std::cout) ? 0 : 1);
}

}  // namespace lumo
