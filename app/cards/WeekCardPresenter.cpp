/*
 * Runs the week card from trigger to screen. A single-shot timer or a request calls gather(),
 * which builds the week on a worker thread and hands it back on the presenter's own thread, where
 * present() puts a card on the island. The push and the on-demand path share those two steps but
 * differ in what they check before and after the gather. Checks that depend on current state are
 * made once the week arrives, because things can change while the worker runs.
 */
#include "app/cards/WeekCardPresenter.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include "app/cards/WeekCardView.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/ui-models/IslandHost.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

WeekCardPresenter::WeekCardPresenter(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), keeper_(std::make_shared<WeekCardKeeper>()) {
  slot_.setSingleShot(true);
  // The timer is single-shot, so each timeout has to arm the next one. Catch-up is off here
  // because this slot has just been pushed.
  connect(&slot_, &QTimer::timeout, this, [this] {
    weeklyPush();
    armWeeklyHeartbeat(false);
  });
}

void WeekCardPresenter::armWeeklyHeartbeat(bool catchUp) {
  const TimePoint now = services_.clock->now();
  // Starting a running timer replaces its deadline, so arming again never leaves two slots
  // pending. QTimer takes an int of milliseconds, and a whole week, 604,800,000, fits.
  slot_.start(static_cast<int>(WeekCard::untilNextSlot(now, "").count()));
  // This week's slot passed while the assistant was not running: push once it settles.
  // The push itself decides whether anything shows.
  if (catchUp && WeekCard::catchUpDue(services_.clock->now(), "")) {
    QPointer<WeekCardPresenter> self(this);
    QTimer::singleShot(kCatchUpMs, this, [self] {
      if (self) self->weeklyPush();
    });
  }
}

void WeekCardPresenter::weeklyPush() {
  // An unset hook counts as not blinded. The same test runs again in the callback, since the state
  // may flip during the gather.
  if (services_.blinded && services_.blinded()) return;
  gather([this](const WeekCard::Week& gathered) {
    if (services_.blinded && services_.blinded()) return;
    const auto key = WeekCard::weeklyPushKey(gathered.review, services_.defaults, false,
                                             services_.clock->now(), "");
    if (!key) return;
    // Stamped before showing: a refused card is not offered again this week.
    services_.defaults.set(WeekCard::lastShownKey, *key);
    present(gathered);
  });
}

void WeekCardPresenter::showWeekCard() {
  // Two quick asks number themselves 1 and 2; when the first week arrives, 1 no longer equals
  // asked_ and it is dropped.
  const auto asked = ++asked_;
  IslandHost* host = services_.island.host();
  // Kept only to compare addresses later; it is never dereferenced.
  const PresentedSurface* before = host ? host->hostedCard() : nullptr;
  gather([this, asked, before](const WeekCard::Week& gathered) {
    // A later ask, or another card the operator turned to meanwhile, wins.
    if (asked != asked_) return;
    IslandHost* host = services_.island.host();
    const PresentedSurface* up = host ? host->hostedCard() : nullptr;
    if (up && up != before) return;
    if (present(gathered)) services_.island.takeKeyboard();
  });
}

void WeekCardPresenter::reopenCall(const std::string& startedAt) {
  if (!services_.callHistory || !services_.reopenCall) return;
  for (const auto& call : services_.callHistory->list()) {
    // Start times are matched as exact strings, and the first match ends the search. No match does
    // nothing.
    if (call.startedAt != startedAt) continue;
    services_.reopenCall(call);
    return;
  }
}

WeekCardPresenter::~WeekCardPresenter() {
  // Watchers are found this way because gather() makes them children of this object.
  for (auto* watcher : findChildren<QFutureWatcherBase*>()) watcher->waitForFinished();
}

void WeekCardPresenter::gather(std::function<void(const WeekCard::Week&)> then) {
  DayJournal promises = services_.promiseJournal
                            ? services_.promiseJournal()
                            : DayJournal(services_.workspace.promiseJournalDir());
  auto* watcher = new QFutureWatcher<WeekCard::Week>(this);
  ++gathersRunning_;
  // Connected before setFuture, so a gather that finishes at once is still noticed.
  connect(watcher, &QFutureWatcher<WeekCard::Week>::finished, this,
          [this, watcher, then = std::move(then)] {
            watcher->deleteLater();
            --gathersRunning_;
            then(watcher->result());
          });
  watcher->setFuture(QtConcurrent::run(
      [keeper = keeper_, workspace = services_.workspace, promises = std::move(promises),
       calls = services_.callHistory, now = services_.clock->now()] {
        const NoCallHistory none;
        return keeper->week(workspace, promises, calls ? *calls : none, now, "");
      }));
}

bool WeekCardPresenter::present(const WeekCard::Week& week) {
  // The detail window has no parent and can outlive this presenter, so both callbacks hold a
  // guarded pointer and test it.
  QPointer<WeekCardPresenter> self(this);
  auto* card = new WeekCardView(week.review, week.calls, [self, week] {
    if (!self) return;
    self->services_.island.hide();
    WeekDetailWindow::show(week.review, week.calls, [self](const std::string& startedAt) {
      if (self) self->reopenCall(startedAt);
    });
  });
  return services_.island.showAuxCard(*card, SurfaceRank::ambient, kSeconds);
}

}  // namespace lumo
