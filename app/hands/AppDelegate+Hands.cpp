// The hands' wiring: the one registry and gate every feature's action goes through, and
// the typist the inserter hand drives.
#include "app/AppDelegate.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "kit/drafting/DrafterHand.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/GatedHands.hpp"
#include "kit/hands/HandWiring.hpp"
#include "kit/hands/InserterHand.hpp"

namespace lumo {

GatedHands& AppDelegate::gatedHands() {
  if (!gatedHands_) {
    gatedHands_ = std::make_unique<GatedHands>(workspace_, defaults(), *services_.clock);
    gatedHands_->registry().registerHand(std::make_shared<DrafterHand>());
    registerInserterHand();
  }
  return *gatedHands_;
}

ActionGate& AppDelegate::actionGate() { return gatedHands().gate(); }
HandRegistry& AppDelegate::handRegistry() { return gatedHands().registry(); }

AccessibilityInserter& AppDelegate::inserter() {
  if (!inserter_) {
    std::shared_ptr<DesktopAccess> desktop;
    if (services_.typistDesktop) desktop = services_.typistDesktop();
    if (!desktop) {
      auto access = std::make_shared<LinuxDesktopAccess>(desktopWindows(), desktopEntries());
      access->onKeysAskedAgain([this](const std::string& notice) { showToast(notice, 10); });
      // Health says at once what stopped and offers the way back.
      access->onKeysStopped([this](const std::string& notice) {
        showToast(notice, 12);
        readDesktopAgain(0);
      });
      desktop = std::move(access);
    }
    inserter_ = std::make_shared<AccessibilityInserter>(std::move(desktop));
  }
  return *inserter_;
}

void AppDelegate::registerInserterHand() {
  inserter();
  gatedHands_->registry().registerHand(
      std::make_shared<InserterHand>(inserter_, std::make_shared<FocusedFieldReadback>(inserter_),
                                     InsertPolicy{sealedPerceptionPolicy_}));
}

HandOutcome AppDelegate::performHand(const ActionScript& script, bool actionClicked,
                                     const std::optional<std::string>& confirmToken) {
  return gatedHands().performHand(script, actionClicked, confirmToken);
}

bool AppDelegate::gateWiringEnabled() const { return HandWiring::gateWiringEnabled(defaults()); }

void AppDelegate::logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space) {
  gatedHands().logGateBypassed(lane, space);
}

}  // namespace lumo
