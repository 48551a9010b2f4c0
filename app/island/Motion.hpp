#pragma once
#include <functional>
#include <iosfwd>

#include <QEasingCurve>

namespace lumo {

// The shared timing curves and the reduce-motion setting every animated view reads.
struct Motion {
  static QEasingCurve easeOut();    // cubic Bézier (0.23, 1), (0.32, 1)
  static QEasingCurve easeInOut();  // cubic Bézier (0.77, 0), (0.175, 1)
  // Read afresh at every use. The desktop setting comes in through setReducedSource.
  static bool reduced();
  static void setReducedSource(std::function<bool()> source);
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
};

// LUMO_MOTION_CHECK=1 runs eight checks of the constants above, prints them and ends the
// process with 0 when all pass, else 1.
struct MotionSelftest {
  // False without the variable (or with any other value); otherwise never returns.
  static bool runIfRequested();
  static bool run(std::ostream& out);
};

}  // namespace lumo
