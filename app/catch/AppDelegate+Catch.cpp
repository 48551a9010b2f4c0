// The spreadsheet catch's wiring: the front application from X11, screen rows through the
// sight gate, the card on the island, the fix through the gated hands.
// Kit headers first: one of them names a function "emit", which Qt's keywords would eat.
#include "kit/catch/SheetFix.hpp"
#include "kit/hands/HandActivityCenter.hpp"

#include "app/AppDelegate.hpp"
#include "app/cards/CatchCardView.hpp"
#include "app/catch/CatchController.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "app/platform/sheet/CalcBridge.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/sight/SightFallback.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

CatchController& AppDelegate::catchController() {
  if (catch_) return *catch_;
  CatchController::Hooks hooks;
  hooks.blinded = [this] { return blinded_.load(); };
  hooks.front = [this] { return frontApplication(); };
  hooks.windowTitle = [this](int pid) -> std::optional<std::string> {
    if (!perception_) return std::nullopt;
    const auto window = perception_->desktop().front();
    if (!window || window->pid != pid) return std::nullopt;
    return window->title;
  };
  hooks.sealed = [this](const FrontApplication& app, const std::optional<std::string>& title) {
    const SignalFrame frame{app.bundleID.value_or("unknown"), app.name.value_or(""), title};
    return PerceptionPolicy::defaultPolicy().classify(frame).isBlocked() ||
           sealedPerceptionPolicy_.classify(frame).isBlocked();
  };
  hooks.screenRows = [this](int pid, const std::string& id, const std::string& title,
                            std::size_t cap) {
    return sight().focusedWindowRows(pid, id, title, cap);
  };
  // "Show me" brings the spreadsheet it selected in to the front.
  hooks.raise = [this](int pid) {
    if (perception_) perception_->desktop().activateProcess(pid);
  };
  hooks.notice = [this](const std::string& text, int seconds) { showToast(text, seconds); };
  hooks.health = [this](const HealthItem& item) { presentHealthCard({item}); };
  hooks.showCard = [this](CatchCardView& card) {
    if (!island_) {
      card.deleteLater();
      return;
    }
    if (!island_->presenter().showAuxCard(card, SurfaceRank::catchCard, 45)) card.deleteLater();
  };
  hooks.performFix = [this](const CatchFix& fix, std::shared_ptr<SheetBridge> bridge) {
    static HandActivityCenter unannounced;  // without an island nothing shows the work
    return SheetFix::perform(fix, gatedHands(), island_ ? island_->handActivity() : unannounced,
                             std::move(bridge), *services_.clock, [] { return newUuid(); });
  };
  auto bridge = std::make_shared<CalcBridge>(
      isPreview() ? std::filesystem::path() : CalcBridge::defaultHelper(),
      [](std::string_view line) { log("catch", std::string(line)); });
  catch_ =
      new CatchController(workspace_.root(), defaults(), std::move(bridge), std::move(hooks), this);
  return *catch_;
}

void AppDelegate::endCatchPasses() { delete catch_.data(); }

void AppDelegate::checkNumbers() { catchController().checkNumbers(); }

bool AppDelegate::catchSweepOnce() { return catchController().sweepOnce(); }

void AppDelegate::toggleCatchWatch() {
  const bool on = catchController().toggleWatch();
  // Switched on: the spreadsheet already in front is swept now, not after the rest.
  if (on && perception_) perception_->loop().catchWanted();
  if (QAction* item = menuItem(StatusMenuModel::catchWatchTag)) item->setChecked(on);
}

bool AppDelegate::isCatchWatchOn() { return catchController().isWatchOn(); }

}  // namespace lumo
