// The morning heartbeat at 08:30, re-armed after every wake from sleep.
#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/AppDelegate.hpp"
#include "kit/shell/MorningWork.hpp"

namespace lumo {

void AppDelegate::armMorningHeartbeat() {
  // QTimer counts the monotonic clock, which stands still in suspend: a wake re-arms.
  morningTimer_.start(MorningWork::delayUntilNextMorning(services_.clock->now()));
}

std::optional<std::chrono::milliseconds> AppDelegate::morningDelay() const {
  if (!morningTimer_.isActive()) return std::nullopt;
  return morningTimer_.intervalAsDuration();
}

void AppDelegate::runMorningWork() {
  const int nudges = pushWorthyNudgeCount ? std::max(0, pushWorthyNudgeCount()) : 0;
  const auto staged = std::size_t(StatusMenuModel::stagedCount(workspace_));
  // The backup copies the whole workspace, which grows daily: off the main thread, with
  // the card (if any) shown back on it.
  QPointer<AppDelegate> self(this);
  auto push = [self] {
    QMetaObject::invokeMethod(
        qApp,
        [self] {
          if (self) self->presentDay(MorningWork::pushSeconds, false);
        },
        Qt::QueuedConnection);
  };
  (void)QtConcurrent::run(
      [workspace = workspace_, now = services_.clock->now(), blinded = blinded_, nudges, staged,
       push] { MorningWork::run(workspace, now, blinded, std::size_t(nudges), staged, push); });
  armMorningHeartbeat();
}

void AppDelegate::systemDidWake() {
  armMorningHeartbeat();
  emit woke();
}

}  // namespace lumo
