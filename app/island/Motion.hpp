#pragma once
#include <functional>
#include <iosfwd>

#include <QEasingCurve>

class QObject;
class QVariantAnimation;

namespace lumo {

// The shared timing curves and the reduce-motion setting every animated view reads.
struct Motion {
  static QEasingCurve easeOut();    // cubic Bézier (0.23, 1), (0.32, 1)
  static QEasingCurve easeInOut();  // cubic Bézier (0.77, 0), (0.175, 1)
  // Read afresh at every use. The desktop setting comes in through setReducedSource.
  static bool reduced();
  static void setReducedSource(std::function<bool()> source);
  // The platform draws nowhere (the preview harness): nobody sees a motion, so views land
  // on their end states at once and the images show them.
  static bool offscreen();
  // Runs `step` with the eased progress (0 at the start, exactly 1 at the end) on every
  // frame for `seconds`, then `done`. The animation is a child of `owner`: it dies with it, and
  // neither callback runs afterwards. A caller that stops it early gets no `done`.
  static QVariantAnimation* run(QObject* owner, double seconds, const QEasingCurve& curve,
                                std::function<void(double)> step, std::function<void()> done = {});
};

// The spring that pops a done mark from 0.6 to 1.0.
struct CheckSpring {
  static constexpr double mass = 1;
  static constexpr double stiffness = 320;
  static constexpr double damping = 18;
  static constexpr double from = 0.6;
  static constexpr double to = 1.0;
  static double dampingRatio();
  // Seconds until the spring stays within 0.1% of its travel of the end value.
  static double settlingDuration();
  // The scale `seconds` after release from rest at `from`.
  static double at(double seconds);
  // The spring over its settling duration as a curve from 0 to 1 (it overshoots 1 on the
  // way); exactly 1 at the end.
  static QEasingCurve easing();
};

// LUMO_MOTION_CHECK=1 runs eight checks of the constants above, prints them and ends the
// process with 0 when all pass, else 1.
struct MotionSelftest {
  // False without the variable (or with any other value); otherwise never returns.
  static bool runIfRequested();
  static bool run(std::ostream& out);
};

}  // namespace lumo
