// The health and executor previews: the health card of a sample snapshot, and the executor's
// dry-run and replay cards of a sample runbook, in the drawer and rendered to images.
// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers' names.
#include "kit/hands/ExecutorHand.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/ui-models/ExecutorSamples.hpp"
#include "kit/ui-models/HealthSamples.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

#include <QDir>
#include <QPointer>
#include <limits>

#include "app/AppDelegate.hpp"
#include "app/cards/ExecutorDryRunCard.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/cards/HealthCardView.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/preview/PreviewCards.hpp"

namespace lumo {

namespace {
constexpr double kForever = std::numeric_limits<double>::infinity();
}  // namespace

void AppDelegate::presentHealthPreview() {
  if (!island_) return;
  // The fix pills do nothing here, and nothing follows a fix.
  auto* card = new HealthCardView(HealthSamples::brokenItems(), [](HealthFixAction) {}, {});
  island_->presenter().showAuxCard(*card, SurfaceRank::ambient, kForever);
}

void AppDelegate::presentExecutorPreview(const std::string& name) {
  if (!island_) return;
  SurfacePresenter& presenter = island_->presenter();
  IslandCard* card = nullptr;
  if (name == "executor-dryrun") {
    // Asked of the executor itself, which runs nothing for a dry run.
    const ExecutorHand hand(std::make_unique<ProcessShellRunner>(),
                            std::make_unique<StubTrustDial>());
    const auto preview = hand.dryRunPreview(ExecutorSamples::plan(sampleRepoPath()));
    card = new ExecutorDryRunCard(
        preview, ExecutorSamples::spaceDisplay, [] {}, [] {}, QDir::homePath().toStdString());
  } else if (name == "executor-replay") {
    QPointer<AppDelegate> self(this);
    card = sampleExecutorReplayCard(services_.clock->now(), [self] {
      if (self && self->island_) self->island_->presenter().hide();
    });
  } else {
    return;
  }
  presenter.showCard(*card, SurfaceRank::decision, kForever, {});
  // A refused or concealed card is only discarded later: its image is still written.
  rasterizeCard(*card, name);
}

}  // namespace lumo
