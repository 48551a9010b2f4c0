// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers' names.
#include "app/drafting/ExecutorWiring.hpp"

#include <cstdlib>

#include "app/cards/ExecutorDryRunCard.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/island/Takeover.hpp"
#include "kit/base/Time.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/hands/TrustDial.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"
#include "kit/ui-models/TakeoverPolicy.hpp"

namespace lumo {

// The later initialisers read parts_ because the parameter has been moved from by then. flow_ is
// made in the body since it is handed hand_, ledger_ and this object.
ExecutorWiring::ExecutorWiring(Parts parts)
    : parts_(std::move(parts)),
      hand_(std::make_unique<ProcessShellRunner>(), std::make_unique<StubTrustDial>()),
      ledger_(parts_.workspace) {
  flow_ = std::make_unique<ExecutorFlow>(
      ExecutorFlow::Parts{parts_.workspace, hand_, parts_.gate, ledger_, parts_.activity, *this,
                          parts_.saveLanes, parts_.blinded, parts_.tasks});
}

ExecutorWiring::~ExecutorWiring() = default;

void ExecutorWiring::presentDryRun(const std::optional<std::string>& space,
                                   const std::string& company, const RunbookPlan& plan) {
  // Stored before the flow is called, because the run button on the dry-run card takes its plan
  // from here. A later call replaces the earlier plan.
  pending_ = Pending{space, company, plan};
  flow_->presentDryRun(space, company, plan);
}

// Does nothing without an island. The card's callbacks hold a weak pointer to alive_, so a press
// that comes after this object is gone is ignored.
void ExecutorWiring::showDryRun(const ExecutorPreview& preview, const std::string& spaceDisplay) {
  if (!parts_.island) return;
  std::weak_ptr<bool> alive = alive_;
  // HOME may be unset, and a std::string cannot be built from a null pointer, so the card then
  // gets an empty string.
  const char* home = std::getenv("HOME");
  auto* card = new ExecutorDryRunCard(
      preview, spaceDisplay,
      [this, alive] {
        // The expiry test must come first: pending_ is itself a member and cannot be read once
        // this object is gone.
        if (alive.expired() || !pending_) return;
        // Works on a copy, so a presentDryRun() arriving during the run cannot swap the plan
        // underneath it.
        const Pending run = *pending_;
        flow_->runPlan(run.space, run.company, run.plan);
      },
      [this, alive] {
        if (!alive.expired()) hideIsland();
      },
      home ? home : "");
  parts_.island->showCard(*card, SurfaceRank::decision, std::numeric_limits<double>::infinity(),
                          {});
}

// Shows the replay in the takeover when one is asked for and exists, and otherwise in the island.
// Asking for a takeover where there is none falls back to the island; with neither place
// available, no card is built.
void ExecutorWiring::showReplay(const ExecutorReplay& replay, bool viaTakeover) {
  if (!parts_.island && !(viaTakeover && parts_.takeover)) return;
  std::weak_ptr<bool> alive = alive_;
  // Wraps a callback of any signature so that it runs only while this object lives; any return
  // value is dropped.
  const auto guard = [alive](auto body) {
    return [alive, body](auto&&... args) {
      if (!alive.expired()) body(args...);
    };
  };
  ExecutorReplayCard::Actions actions;
  // Copied out of the replay because the callbacks keep them, and the reference may not outlast
  // this call.
  const std::string session = replay.sessionID;
  const auto display = replay.spaceDisplay;
  actions.undo = guard([this, session, display](const std::string& id) {
    flow_->undoLedgerEntry(id, session, display);
  });
  actions.undoAll = guard([this, session, display] { flow_->undoAllInSession(session, display); });
  actions.open = guard([this](const std::optional<std::string>& path) { flow_->openRow(path); });
  actions.retry = guard(
      [this, session, display](const std::string& id) { flow_->retryStep(id, session, display); });
  actions.dismiss = guard([this] { flow_->dismissReplay(); });
  auto* card = new ExecutorReplayCard(replay.model, replay.headerDetail, std::move(actions));
  if (viaTakeover && parts_.takeover) {
    // Swapped in place while the takeover is up; otherwise a fresh one that takes the
    // keyboard and never recedes on its own.
    if (parts_.takeover->phase() == TakeoverMotion::Phase::presenting ||
        parts_.takeover->phase() == TakeoverMotion::Phase::shown) {
      parts_.takeover->update(card);
      return;
    }
    // Hidden first, so the island and the takeover are not both up with a card.
    if (parts_.island) parts_.island->hide();
    parts_.takeover->present(card, true, std::nullopt, [this, alive] {
      if (!alive.expired()) flow_->takeoverDismissed();
    });
    return;
  }
  // The island is set here: the first check returned if it was null, unless a takeover was usable,
  // and that case has returned above.
  parts_.island->showCard(*card, SurfaceRank::decision, std::numeric_limits<double>::infinity(),
                          {});
}

void ExecutorWiring::dismissTakeover() {
  if (parts_.takeover) parts_.takeover->dismiss();
}

// Asks the policy whether a finished session may take over the screen. Without a takeover or a
// policy the answer is no, and admit() is not called.
bool ExecutorWiring::admitFinishedSession() {
  if (!parts_.takeover || !parts_.takeoverPolicy) return false;
  return parts_.takeoverPolicy->admit(TakeoverEvent::sessionComplete, uptimeSeconds()) ==
         TakeoverDecision::takeover;
}

void ExecutorWiring::hideIsland() {
  if (parts_.island) parts_.island->hide();
}

// With no open handler supplied, the path is dropped.
void ExecutorWiring::open(const std::string& path) {
  if (parts_.open) parts_.open(path);
}

}  // namespace lumo
