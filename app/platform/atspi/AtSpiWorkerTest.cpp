#include "app/platform/atspi/AtSpiWorker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace lumo {
namespace {

// Closing a scope waits for its job in progress and drops the ones still queued, so an
// owner that goes (or a process that exits) never leaves a job running over what it freed.
TEST(AtSpiJobScope, ClosingWaitsForTheRunningJobAndDropsTheQueuedOnes) {
  AtSpiJobScope scope;
  std::promise<void> started;
  std::atomic<bool> finished{false};
  std::atomic<int> laterRuns{0};
  scope.post([&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    finished = true;
  });
  scope.post([&] { ++laterRuns; });
  started.get_future().wait();
  scope.close();
  EXPECT_TRUE(finished);

  // The queued job reached the worker after the close and did nothing; a job posted after
  // it shows the worker went past it.
  std::promise<void> drained;
  AtSpiWorker::shared().post([&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(laterRuns, 0);

  scope.post([&] { ++laterRuns; });  // a closed scope runs nothing
  std::promise<void> drainedAgain;
  AtSpiWorker::shared().post([&] { drainedAgain.set_value(); });
  drainedAgain.get_future().wait();
  EXPECT_EQ(laterRuns, 0);
  scope.close();  // again: nothing to wait for
}

}  // namespace
}  // namespace lumo
