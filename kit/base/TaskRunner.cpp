/*
 * Delivers task failures and implements the hand-stepped runner. One mutex guards both of its
 * queues, and the callbacks run on whichever thread drains them.
 */
#include "kit/base/TaskRunner.hpp"

#include "kit/base/Log.hpp"

namespace lumo {

void TaskRunner::deliverFailure(std::function<void(const std::string&)> failed, std::string error) {
  if (!failed) {
    // Logged right here on the thread that ran the work, with no trip through the main thread.
    log("tasks", "a task failed: " + error);
    return;
  }
  runOnMain([failed = std::move(failed), error = std::move(error)] { failed(error); });
}

void DeferredTaskRunner::runInBackground(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  background_.push_back(std::move(work));
}

void DeferredTaskRunner::runOnMain(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  main_.push_back(std::move(fn));
}

std::size_t DeferredTaskRunner::drain(std::deque<std::function<void()>>& queue) {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (queue.empty()) return ran;
      next = std::move(queue.front());
      queue.pop_front();
    }
    // Called with the lock released, because the work may queue more and the mutex is not
    // recursive.
    next();
    ++ran;
  }
}

std::size_t DeferredTaskRunner::runBackground() { return drain(background_); }
std::size_t DeferredTaskRunner::runMain() { return drain(main_); }

void DeferredTaskRunner::runAll() {
  // Each pass drains both queues; one that runs nothing ends the loop.
  while (runBackground() + runMain() > 0) {
  }
}

std::size_t DeferredTaskRunner::pendingBackground() const {
  std::lock_guard lock(mutex_);
  return background_.size();
}

std::size_t DeferredTaskRunner::pendingMain() const {
  std::lock_guard lock(mutex_);
  return main_.size();
}

}  // namespace lumo
