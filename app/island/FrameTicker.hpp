#pragma once
#include <functional>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "kit/ui-models/FrameStep.hpp"

namespace lumo {

// One call per displayed frame while a spring moves, with the step the spring takes. A
// precise timer at the screen's refresh rate stands in for a display link; tests call
// tick() with chosen times instead.
class FrameTicker : public QObject {
  Q_OBJECT
 public:
  explicit FrameTicker(std::function<void(double dt)> onFrame, QObject* parent = nullptr);
  ~FrameTicker() override;

  void start();
  void stop();
  bool isRunning() const { return timer_.isActive(); }
  // How many tickers of the process are running: none once every spring is at rest.
  static int running();
  // One frame at `now` seconds on the ticker's clock.
  void tick(double now);

 private:
  std::function<void(double)> onFrame_;
  QTimer timer_;
  QElapsedTimer clock_;
  FrameStep step_;
};

}  // namespace lumo
