#pragma once
#include <map>
#include <string>

#include "kit/ui-models/Geometry.hpp"

namespace lumo {

enum class TakeoverEvent { callStart, sessionComplete, routineStatus, needsYou, toast, dayCard };
bool mayTakeOver(TakeoverEvent event);

enum class TakeoverDecision { takeover, ambient };

// Which moments may take over the centre of the screen: a shared budget that is never
// restored and a debounce per class. Times are seconds on the caller's monotonic clock.
class TakeoverPolicy {
 public:
  static constexpr int defaultBudget = 2;
  static constexpr double defaultDebounceSeconds = 20;

  TakeoverPolicy(int budget, double debounceSeconds);

  // Records only a grant: a refused or debounced event leaves no trace.
  TakeoverDecision admit(TakeoverEvent event, double at);
  int budget() const { return budget_; }
  double debounceSeconds() const { return debounceSeconds_; }
  int used() const { return used_; }
  bool exhausted() const { return used_ >= budget_; }
  bool operator==(const TakeoverPolicy&) const = default;

 private:
  int budget_;
  double debounceSeconds_;
  int used_ = 0;
  std::map<std::string, double> lastFire_;
};

// The takeover surface at every moment of its motion (y-up screen coordinates).
struct TakeoverGeometry {
  static constexpr double minScale = 0.16;

  static Rect restFrame(Size content, Rect visibleFrame, double maxWidthFraction,
                        double maxHeightFraction);
  static Point topCenterAnchor(Rect screenFrame);
  static Point statusAnchor(Rect buttonFrame);
  // Grows from a seed at the anchor to the rest frame along a straight line.
  static Rect interpolatedFrame(Rect rest, Point anchor, double progress,
                                double minScale = TakeoverGeometry::minScale);
  static double entranceOpacity(double progress);
  static double tetherOpacity(double progress);
};

}  // namespace lumo
