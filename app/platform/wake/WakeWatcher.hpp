#pragma once
// Reports each wake from sleep once: from logind's PrepareForSleep(false) on the system bus
// when it is reachable, and from a jump between the clocks that do and do not count
// suspend (so a machine without logind is covered too). The clocks are read when the
// kernel cancels a wall-clock timer, which it does on every resume and every clock set;
// only where that timer cannot be made are they sampled every 30 s.
#include <QObject>
#include <QTimer>

#include "kit/base/Files.hpp"
#include "kit/shell/WakeDetector.hpp"

class QSocketNotifier;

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
  bool armClockChanges();
  void onClockChanged();
  void sample();

  WakeDetector detector_;
  UniqueFd clockChanges_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer timer_;
};

}  // namespace lumo
