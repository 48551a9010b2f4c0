#pragma once
#include <QObject>
#include <QThreadPool>

#include "kit/base/TaskRunner.hpp"

namespace lumo {

// Kit tasks on Qt: work on a small pool of our own, results queued back to the thread this
// runner lives on (the GUI thread). Destroying the runner waits for running work, so a
// result never lands on a runner that is gone; results still queued are dropped.
class QtTaskRunner final : public QObject, public TaskRunner {
  Q_OBJECT
 public:
  explicit QtTaskRunner(int maxThreads = 2, QObject* parent = nullptr);
  ~QtTaskRunner() override;

  void runInBackground(std::function<void()> work) override;
  void runOnMain(std::function<void()> fn) override;

 private:
  QThreadPool pool_;
};

}  // namespace lumo
