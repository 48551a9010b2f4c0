#pragma once
#include "kit/ui-models/NotchSpring.hpp"
#include "kit/ui-models/TakeoverPolicy.hpp"

namespace lumo {

// The takeover's phases and motion, without a window: born at the top centre, open at
// rest, and on dismissal back into the tray icon (or the top centre without one).
class TakeoverMotion {
 public:
  enum class Phase { hidden, presenting, shown, tethering };
  struct Paint {
    Rect frame;
    double shadowOpacity = 0;
    double panelOpacity = 0;
    double contentOpacity = 0;
    bool operator==(const Paint&) const = default;
  };
  // What a settled frame asks of the window.
  enum class Settled { nothing, nowShown, nowHidden };

  static constexpr double cornerRadius = 20;
  static constexpr double contentPad = 16;

  TakeoverMotion();

  // `content` is the card's fitting size; the pads are added here.
  void present(Size content, const Rect& screenFrame, const Rect& visibleFrame, bool reduceMotion);
  // A new card while showing: at rest at once.
  bool update(Size content, const Rect& screenFrame, const Rect& visibleFrame);
  // Starts the return; true when it started (the caller runs its dismissal callback once).
  bool dismiss(const std::optional<Point>& statusAnchor, bool reduceMotion);
  // Off the screen at once, no motion; true when something was up.
  bool withdraw();
  // The end of a reduce-motion fade-out.
  void fadeOutFinished();
  Settled step(double dt);
  Paint paint() const;

  Phase phase() const { return phase_; }
  bool isShowing() const { return phase_ == Phase::presenting || phase_ == Phase::shown; }
  bool isMoving() const { return !spring_.isSettled(); }
  const Rect& rest() const { return rest_; }

 private:
  void layout(Size content, const Rect& screenFrame, const Rect& visibleFrame);

  NotchSpring spring_;
  Phase phase_ = Phase::hidden;
  Rect rest_;
  Point enterAnchor_;
  Point currentAnchor_;
};

}  // namespace lumo
