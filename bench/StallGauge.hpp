#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace lumo::bench {

// The gaps between ticks of a 1 ms timer on the main thread while it lives: their excess
// over the interval summed, and the longest.
class StallGauge {
 public:
  StallGauge() {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start(1);
  }
  double longestMs() {
    tick();
    return static_cast<double>(longest_);
  }
  double heldMs() {
    tick();
    return static_cast<double>(held_);
  }

 private:
  void tick() {
    const qint64 gap = clock_.restart();
    longest_ = std::max(longest_, gap);
    if (gap > kInterval) held_ += gap - kInterval;
  }
  static constexpr qint64 kInterval = 1;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
  qint64 held_ = 0;
};

}  // namespace lumo::bench
