#include "app/platform/wake/WakeWatcher.hpp"

#include <time.h>

#include <QDBusConnection>

namespace lumo {

namespace {

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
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
  timer_.setInterval(int(WakeDetector::sampleInterval * 1000));
  connect(&timer_, &QTimer::timeout, this, &WakeWatcher::sample);
  timer_.start();
}

void WakeWatcher::onPrepareForSleep(bool goingToSleep) {
  if (!goingToSleep && detector_.reportWake(seconds(CLOCK_MONOTONIC))) emit woke();
}

void WakeWatcher::sample() {
  if (detector_.sample(seconds(CLOCK_BOOTTIME), seconds(CLOCK_MONOTONIC))) emit woke();
}

}  // namespace lumo
