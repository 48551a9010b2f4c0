/*
 * Exercises the inline and deferred runners through the shared run template. The deferred tests
 * step the background and main queues by hand, so they can look at the state between a task's work
 * and its result or failure. Callbacks capture locals by reference, which holds because the queues
 * are drained before those locals go out of scope.
 */
#include "kit/base/TaskRunner.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lumo {
namespace {

TEST(TaskRunner, InlineDeliversBeforeRunReturns) {
  InlineTaskRunner runner;
  std::vector<std::string> seen;
  runner.run([] { return std::string("draft"); },
             [&](std::string result) { seen.push_back("done " + result); });
  runner.run([] {}, [&] { seen.push_back("void done"); });
  EXPECT_EQ(seen, (std::vector<std::string>{"done draft", "void done"}));
}

TEST(TaskRunner, DeferredHoldsWorkAndResultsUntilReleased) {
  DeferredTaskRunner runner;
  std::vector<std::string> seen;
  runner.run(
      [&] {
        seen.push_back("work");
        return 7;
      },
      [&](int n) { seen.push_back("done " + std::to_string(n)); });
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(runner.pendingBackground(), 1u);

  EXPECT_EQ(runner.runBackground(), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"work"}));
  EXPECT_EQ(runner.pendingMain(), 1u);

  // The state a flow checks when its result lands can change in between.
  seen.push_back("blinded");
  EXPECT_EQ(runner.runMain(), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"work", "blinded", "done 7"}));
}

TEST(TaskRunner, ThrowingWorkReachesFailedOnMainNeverDone) {
  for (bool withFailed : {true, false}) {
    DeferredTaskRunner runner;
    bool done = false;
    std::string failure;
    std::function<void(const std::string&)> failed;
    if (withFailed) failed = [&](const std::string& e) { failure = e; };
    runner.run([]() -> int { throw std::runtime_error("provider unavailable"); },
               [&](int) { done = true; }, failed);
    // The exception is caught inside the queued work, so this returns normally, with the failure
    // queued for the main thread or, when there is no handler, already logged.
    runner.runBackground();
    EXPECT_TRUE(failure.empty()) << "failure must arrive on the main thread";
    runner.runAll();
    EXPECT_FALSE(done);
    EXPECT_EQ(failure, withFailed ? "provider unavailable" : "");
  }
}

TEST(TaskRunner, RunAllFollowsWorkQueuedByResults) {
  DeferredTaskRunner runner;
  std::vector<int> order;
  runner.run([] { return 1; },
             [&](int n) {
               order.push_back(n);
               // This queues background work from inside a main-thread result, so 2 is recorded on
               // a later pass of runAll than 1.
               runner.run([] { return 2; }, [&](int m) { order.push_back(m); });
             });
  runner.runAll();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(runner.pendingBackground() + runner.pendingMain(), 0u);
}

}  // namespace
}  // namespace lumo
