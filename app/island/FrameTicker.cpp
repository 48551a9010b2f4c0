/*
 * Turns timer timeouts into animation steps: `tick` passes a clock reading to `step_` and the step
 * that comes back to the callback.
 */
#include "app/island/FrameTicker.hpp"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace lumo {

namespace {
int runningTickers = 0;
}  // namespace

FrameTicker::FrameTicker(std::function<void(double)> onFrame, QObject* parent)
    : QObject(parent), onFrame_(std::move(onFrame)) {
  timer_.setTimerType(Qt::PreciseTimer);
  clock_.start();
  connect(&timer_, &QTimer::timeout, this, [this] { tick(clock_.nsecsElapsed() / 1e9); });
}

FrameTicker::~FrameTicker() { stop(); }

int FrameTicker::running() { return runningTickers; }

void FrameTicker::start() {
  // Runs before the early return, so starting a running ticker restarts the step but counts the
  // ticker once.
  step_.restart();
  if (timer_.isActive()) return;
  ++runningTickers;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // No screen, or a rate below 30 Hz, falls back to 60, which gives lround(16.67) = 17 ms.
  const double rate = screen && screen->refreshRate() >= 30 ? screen->refreshRate() : 60;
  timer_.start(static_cast<int>(std::lround(1000 / rate)));
}

void FrameTicker::stop() {
  if (!timer_.isActive()) return;
  --runningTickers;
  timer_.stop();
}

void FrameTicker::tick(double now) {
  const double dt = step_.next(now);
  if (onFrame_) onFrame_(dt);
}

}  // namespace lumo
