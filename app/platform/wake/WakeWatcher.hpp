#pragma once
// Reports each wake from sleep once: from logind's PrepareForSleep(false) on the system bus
// when it is reachable, and from a jump between the clocks that do and do not count
// suspend, sampled every 30 s (so a machine without logind is covered too).
#include <QObject>
#include <QTimer>
#include "kit/shell/WakeDetector.hpp"

namespace lumo {

class WakeWatcher : public QObject {
  Q_OBJECT
 public:
  explicit WakeWatcher(QObject* parent = nullptr);

 signals:
  void woke();

 private slots:
  void onPrepareForSleep(bool goingToSleep);

 private:
  void sample();

  WakeDetector detector_;
  QTimer timer_;
};

}  // namespace lumo
