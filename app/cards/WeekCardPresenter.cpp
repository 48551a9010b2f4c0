#include "app/cards/WeekCardPresenter.hpp"

#include <QPointer>

#include "app/cards/WeekCardView.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

WeekCardPresenter::WeekCardPresenter(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  slot_.setSingleShot(true);
  connect(&slot_, &QTimer::timeout, this, [this] {
    weeklyPush();
    armWeeklyHeartbeat(false);
  });
}

void WeekCardPresenter::armWeeklyHeartbeat(bool catchUp) {
  const TimePoint now = services_.clock->now();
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
  const bool blinded = services_.blinded && services_.blinded();
  if (blinded) return;
  const TimePoint now = services_.clock->now();
  const auto gathered = week();
  const auto key = WeekCard::weeklyPushKey(gathered.review, services_.defaults, false, now, "");
  if (!key) return;
  // Stamped before showing: a refused card is not offered again this week.
  services_.defaults.set(WeekCard::lastShownKey, *key);
  present(gathered);
}

void WeekCardPresenter::showWeekCard() { present(week()); }

void WeekCardPresenter::reopenCall(const std::string& startedAt) {
  if (!services_.callHistory || !services_.reopenCall) return;
  for (const auto& call : services_.callHistory->list()) {
    if (call.startedAt != startedAt) continue;
    services_.reopenCall(call);
    return;
  }
}

WeekCard::Week WeekCardPresenter::week() const {
  const DayJournal promises = services_.promiseJournal
                                  ? services_.promiseJournal()
                                  : DayJournal(services_.workspace.promiseJournalDir());
  const NoCallHistory none;
  const CallHistoryReader& calls = services_.callHistory ? *services_.callHistory : none;
  return WeekCard::gather(services_.workspace, promises, calls, services_.clock->now(), "");
}

void WeekCardPresenter::present(const WeekCard::Week& week) {
  QPointer<WeekCardPresenter> self(this);
  auto* card = new WeekCardView(week.review, week.calls, [self, week] {
    if (!self) return;
    self->services_.island.hide();
    WeekDetailWindow::show(week.review, week.calls, [self](const std::string& startedAt) {
      if (self) self->reopenCall(startedAt);
    });
  });
  services_.island.showAuxCard(*card, SurfaceRank::ambient, kSeconds);
}

}  // namespace lumo
