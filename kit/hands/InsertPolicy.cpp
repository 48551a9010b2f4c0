#include "kit/hands/InsertPolicy.hpp"

#include "kit/guards/SuppressPrivateWindow.hpp"

namespace lumo {

const InsertPolicy& InsertPolicy::defaultPolicy() {
  static const InsertPolicy policy{PerceptionPolicy::defaultPolicy()};
  return policy;
}

FrameClassification InsertPolicy::decide(const InsertTarget& target) const {
  if (target.focusedSubrole == secureSubrole) return FrameClassification::blocked("secure field");
  // Lumo neither reads nor writes for a private window: what is done there stays there.
  using Privacy = SuppressPrivateWindow::Privacy;
  if (target.privacy == Privacy::privateWindow ||
      SuppressPrivateWindow::isPrivate(target.appName, target.windowTitle))
    return FrameClassification::blocked(privateWindow);
  // Perception keeps nothing of such a window; neither is anything taken from or put
  // into it on request.
  if (target.privacy == Privacy::unknown) return FrameClassification::blocked(privacyUnknown);
  SignalFrame frame;
  frame.appBundleID = target.appBundleID;
  frame.appName = target.appName;
  frame.windowTitle = target.windowTitle;
  return perception.classify(frame);
}

}  // namespace lumo
