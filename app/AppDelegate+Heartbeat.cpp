// The morning heartbeat at 08:30, re-armed after every wake from sleep.
#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/AppDelegate.hpp"
#include "kit/memory/BrainBackup.hpp"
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
  (void)QtConcurrent::run([self, workspace = workspace_, now = services_.clock->now(),
                           blinded = blinded_.load(), nudges, staged, push] {
    const auto report =
        MorningWork::run(workspace, now, blinded, std::size_t(nudges), staged, push);
    // The person asked for these: a forget the morning finished or still waiting is said.
    if (const std::string notice = report.interrupted.notice(); !notice.empty()) {
      QMetaObject::invokeMethod(
          qApp,
          [self, notice] {
            if (self) self->showToast(notice, 8);
          },
          Qt::QueuedConnection);
    }
    if (report.backupTaken || !report.backupDay) return;
    QMetaObject::invokeMethod(
        qApp,
        [self, day = *report.backupDay] {
          if (self) self->backupRetryDay_ = day;
        },
        Qt::QueuedConnection);
  });
  armMorningHeartbeat();
}

void AppDelegate::retryFailedBackup() {
  if (!backupRetryDay_ || backupRetryRunning_) return;
  // A new day is the next morning's to back up.
  if (*backupRetryDay_ != localDayKey(services_.clock->now())) {
    backupRetryDay_.reset();
    return;
  }
  backupRetryRunning_ = true;
  QPointer<AppDelegate> self(this);
  (void)QtConcurrent::run([self, workspace = workspace_, day = *backupRetryDay_] {
    // As in the morning: what a forget cut short still names goes before the copy.
    const std::string notice = MorningWork::finishInterruptedWork(workspace).notice();
    BrainBackup::run(workspace, day);
    const bool taken = BrainBackup::taken(workspace, day);
    QMetaObject::invokeMethod(
        qApp,
        [self, taken, notice] {
          if (!self) return;
          self->backupRetryRunning_ = false;
          if (taken) self->backupRetryDay_.reset();
          if (!notice.empty()) self->showToast(notice, 8);
        },
        Qt::QueuedConnection);
  });
}

void AppDelegate::systemDidWake() {
  armMorningHeartbeat();
  emit woke();
}

}  // namespace lumo
