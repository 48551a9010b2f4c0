/*
 * Checks on a live Qt event loop which thread QtTaskRunner uses for work and for results, and that
 * main-thread calls are deferred. Both tests must turn the loop, or the queued calls would never
 * run.
 */
#include "app/drafting/QtTaskRunner.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

TEST(QtTaskRunner, WorkRunsOffTheGuiThreadAndResultsComeBackOnIt) {
  auto& app = test::qtApp();
  QtTaskRunner runner;
  QThread* workThread = nullptr;
  QThread* doneThread = nullptr;
  std::string result;
  runner.run(
      [&] {
        workThread = QThread::currentThread();
        return std::string("typed");
      },
      [&](std::string r) {
        doneThread = QThread::currentThread();
        result = std::move(r);
      });
  // The result is assigned after doneThread, so once it is non-empty both thread pointers are set.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !result.empty(); }, 20000));
  EXPECT_NE(workThread, app.thread());
  EXPECT_EQ(doneThread, app.thread());
  EXPECT_EQ(result, "typed");
}

TEST(QtTaskRunner, MainCallsFromTheGuiThreadRunAfterTheCallerReturns) {
  test::qtApp();
  QtTaskRunner runner;
  std::vector<int> order;
  // Run directly instead of queued, this would give {2, 1}.
  runner.runOnMain([&] { order.push_back(2); });
  order.push_back(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 20000));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace lumo
