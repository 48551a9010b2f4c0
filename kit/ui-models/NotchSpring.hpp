#pragma once
#include <optional>

namespace lumo {

// A damped spring stepped once per displayed frame. Sub-steps of at most 1/240 s keep
// 60 Hz and 120 Hz displays on the same trajectory; a stalled frame counts as 1/30 s.
class NotchSpring {
 public:
  NotchSpring(double response, double dampingRatio, double value,
              std::optional<double> target = std::nullopt);

  // Advances by dt seconds (a NaN or non-positive dt only applies the snap).
  void step(double dt);
  // A reversal in mid-flight continues from the present position and velocity.
  void retarget(double target);
  void reset(double to);
  // The extreme value a copy of the spring reaches within `seconds`.
  double peakOvershoot(double seconds) const;

  double response() const { return response_; }
  double dampingRatio() const { return dampingRatio_; }
  void setResponse(double response);
  void setDampingRatio(double ratio);
  double value() const { return value_; }
  double velocity() const { return velocity_; }
  double target() const { return target_; }
  bool isSettled() const;

 private:
  double response_;
  double dampingRatio_;
  double value_;
  double velocity_ = 0;
  double target_;
};

enum class NotchState { collapsed, expanded };

inline double progressTarget(NotchState s) { return s == NotchState::expanded ? 1.0 : 0.0; }
inline NotchState toggled(NotchState s) {
  return s == NotchState::expanded ? NotchState::collapsed : NotchState::expanded;
}

struct NotchMotion {
  double response = 0;
  double dampingRatio = 0;
  bool instant = false;
  bool operator==(const NotchMotion&) const = default;
};

struct NotchMotionModel {
  static constexpr double drawerResponse = 0.38;
  static constexpr double drawerDamping = 0.8;
  static NotchMotion motion(bool reduceMotion);
};

// Collapsed content is gone before expanded content appears, so the two never overlap.
struct NotchContentReveal {
  static double collapsedOpacity(double progress);
  static double expandedOpacity(double progress);
};

}  // namespace lumo
