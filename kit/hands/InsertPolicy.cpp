#include "kit/hands/InsertPolicy.hpp"

namespace lumo {

const InsertPolicy& InsertPolicy::defaultPolicy() {
  static const InsertPolicy policy{PerceptionPolicy::defaultPolicy()};
  return policy;
}

FrameClassification InsertPolicy::decide(const InsertTarget& target) const {
  if (target.focusedSubrole == secureSubrole) return FrameClassification::blocked("secure field");
  SignalFrame frame;
  frame.appBundleID = target.appBundleID;
  frame.appName = target.appName;
  frame.windowTitle = target.windowTitle;
  return perception.classify(frame);
}

}  // namespace lumo
