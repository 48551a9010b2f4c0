#include "app/catch/CatchController.hpp"

#include <QtConcurrent>

#include "app/cards/CatchCardView.hpp"
#include "kit/catch/SheetFixPlan.hpp"
#include "kit/catch/flow/CatchTexts.hpp"

namespace lumo {

namespace {

constexpr const char* kSwitch = "lumo.catch";

}  // namespace

CatchController::CatchController(std::filesystem::path workspaceRoot, Defaults& defaults,
                                 std::shared_ptr<SheetBridge> bridge, Hooks hooks, QObject* parent)
    : QObject(parent), defaults_(defaults), bridge_(std::move(bridge)), hooks_(std::move(hooks)) {
  seams_.bridge = bridge_;
  seams_.screenRows = hooks_.screenRows;
  seams_.workspaceRoot = std::move(workspaceRoot);
}

CatchController::~CatchController() {
  for (auto* watcher : findChildren<QFutureWatcher<CatchOutcome>*>()) watcher->waitForFinished();
}

bool CatchController::isWatchOn() const { return defaults_.boolean(kSwitch, true); }

bool CatchController::toggleWatch() {
  const bool on = !isWatchOn();
  defaults_.set(kSwitch, on);
  watch_.reset();
  if (!on) bridge_->shutdown();
  hooks_.notice(CatchTexts::watchToggledNotice(on), 6);
  return on;
}

void CatchController::run(const FrontApplication& front, bool writeDebug,
                          std::function<void(const CatchOutcome&)> done) {
  // The window's title is read here, on the main thread, for the worker.
  CatchFlow::Seams seams = seams_;
  seams.windowTitle = [title = hooks_.windowTitle(front.pid)](int) { return title; };
  ++busy_;
  QPointer<CatchController> self(this);
  auto* watcher = new QFutureWatcher<CatchOutcome>(this);
  connect(watcher, &QFutureWatcher<CatchOutcome>::finished, this,
          [self, watcher, done = std::move(done)] {
            const CatchOutcome outcome = watcher->result();
            watcher->deleteLater();
            if (!self) return;
            --self->busy_;
            done(outcome);
            Q_EMIT self->passFinished(outcome);
          });
  watcher->setFuture(QtConcurrent::run([flow = CatchFlow(std::move(seams)), front, writeDebug] {
    return flow.computeCatch(front, writeDebug);
  }));
}

void CatchController::checkNumbers() {
  if (hooks_.blinded()) {
    hooks_.notice(CatchTexts::blindedNotice(), 4);
    return;
  }
  const auto front = hooks_.front();
  // Asked for, so answered: no window to read is said as plainly as no table in one.
  if (!front) {
    hooks_.notice(CatchTexts::noTableNotice(), 7);
    return;
  }
  hooks_.notice(CatchTexts::readingNotice(), 2);
  run(*front, true, [this](const CatchOutcome& outcome) {
    if (const auto* found = outcome.as<CatchOutcome::Found>()) {
      presentCatch(*found);
    } else if (const auto* clean = outcome.as<CatchOutcome::Clean>()) {
      hooks_.notice(CatchTexts::cleanNotice(clean->rows, clean->app), 7);
    } else if (const auto* refused = outcome.as<CatchOutcome::NotAuthorized>()) {
      hooks_.health(CatchTexts::unreachableItem(refused->app));
    } else {
      hooks_.notice(CatchTexts::noTableNotice(), 7);
    }
  });
}

bool CatchController::sweepOnce() {
  if (watch_.running() || busy()) return true;
  const auto front = isWatchOn() && !hooks_.blinded() ? hooks_.front() : std::nullopt;
  if (!front || !front->bundleID || !bridge_->supports(*front->bundleID) ||
      hooks_.sealed(*front, hooks_.windowTitle(front->pid))) {
    watch_.skipped();
    return false;
  }
  watch_.begin();
  run(*front, false, [this](const CatchOutcome& outcome) {
    if (watch_.finish(outcome)) presentCatch(*outcome.as<CatchOutcome::Found>());
  });
  return true;
}

void CatchController::presentCatch(const CatchOutcome::Found& found) {
  QPointer<CatchController> self(this);
  auto* card = new CatchCardView(
      found.card, found.fix.canAutoFix, found.fix.appName,
      [self, fix = found.fix] { return self && self->fix(fix); },
      [self, fix = found.fix] {
        if (self) self->reveal(fix);
      },
      [self]() -> std::optional<std::string> {
        if (!self) return std::nullopt;
        return self->undo();
      });
  hooks_.showCard(*card);
}

bool CatchController::fix(const CatchFix& fix) {
  if (!hooks_.performFix) return false;
  ++busy_;
  const auto result = hooks_.performFix(fix, bridge_);
  --busy_;
  if (result.record) lastFix_ = result.record;
  return result.ok;
}

void CatchController::reveal(const CatchFix& fix) {
  if (!fix.canAutoFix) return;  // the reveal acts for the spreadsheet the fix reaches only
  ++busy_;
  const SheetFront front{fix.bundleID, fix.pid};
  const auto read = bridge_->read(front);
  if (read.result.ok()) {
    if (const auto row = SheetFixPlan::planReveal(read.grid, fix.label, fix.amount)) {
      std::size_t width = 1;
      for (const auto& cells : read.grid.cells) width = std::max(width, cells.size());
      bridge_->select(front, *row, read.grid.originColumn,
                      read.grid.originColumn + static_cast<std::int64_t>(width) - 1);
      hooks_.raise(fix.pid);
    }
  }
  --busy_;
}

std::optional<std::string> CatchController::undo() {
  if (!lastFix_) return std::nullopt;
  ++busy_;
  const auto refusal = SheetFix::undo(*lastFix_, *bridge_);
  --busy_;
  // The card that asked shows the refusal: a notice would wait behind it, unseen.
  return refusal;
}

}  // namespace lumo
