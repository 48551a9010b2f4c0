#pragma once
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <memory>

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
  // No work running or queued, and no result waiting for the main thread.
  bool idle() const { return pending_->load() == 0; }

 private:
  QThreadPool pool_;
  // Work and results not yet done: a task's result is queued before its work counts done.
  std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace lumo
