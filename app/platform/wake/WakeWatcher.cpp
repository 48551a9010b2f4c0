#include "app/platform/wake/WakeWatcher.hpp"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace lumo {

namespace {

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A wall-clock timer due at the end of time: it never fires, but the kernel cancels it
// whenever the wall clock jumps against the monotonic one, which a resume from suspend
// does as surely as a clock set.
bool armUntilCancelled(int fd) {
  itimerspec never{};
  never.it_value.tv_sec = std::numeric_limits<time_t>::max();
  return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) == 0;
}

}  // namespace

WakeWatcher::WakeWatcher(QObject* parent) : QObject(parent) {
  QDBusConnection system = QDBusConnection::systemBus();
  if (system.isConnected()) {
    system.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                   "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                   SLOT(onPrepareForSleep(bool)));
  }
  detector_.sample(seconds(CLOCK_BOOTTIME), seconds(CLOCK_MONOTONIC));
  if (armClockChanges()) return;
  // No such timer here (an old kernel, a sandbox that refuses it): sample instead.
  timer_.setInterval(int(WakeDetector::sampleInterval * 1000));
  connect(&timer_, &QTimer::timeout, this, &WakeWatcher::sample);
  timer_.start();
}

bool WakeWatcher::armClockChanges() {
  UniqueFd fd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!fd || !armUntilCancelled(fd.get())) return false;
  clockChanges_ = std::move(fd);
  notifier_ = new QSocketNotifier(clockChanges_.get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &WakeWatcher::onClockChanged);
  return true;
}

void WakeWatcher::onClockChanged() {
  std::uint64_t expirations = 0;
  const ssize_t n = ::read(clockChanges_.get(), &expirations, sizeof expirations);
  if (n < 0 && errno == EAGAIN) return;
  // Cancelled (ECANCELED) or, at the end of time, expired: read the clocks, then arm again
  // for the next change. A timer that cannot be armed again falls back to sampling.
  sample();
  if (armUntilCancelled(clockChanges_.get())) return;
  notifier_->setEnabled(false);
  notifier_->deleteLater();
  notifier_ = nullptr;
  clockChanges_.reset();
  timer_.setInterval(int(WakeDetector::sampleInterval * 1000));
  connect(&timer_, &QTimer::timeout, this, &WakeWatcher::sample, Qt::UniqueConnection);
  timer_.start();
}

void WakeWatcher::onPrepareForSleep(bool goingToSleep) {
  if (!goingToSleep && detector_.reportWake(seconds(CLOCK_MONOTONIC))) emit woke();
}

void WakeWatcher::sample() {
  if (detector_.sample(seconds(CLOCK_BOOTTIME), seconds(CLOCK_MONOTONIC))) emit woke();
}

}  // namespace lumo
