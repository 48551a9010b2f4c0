#include "app/platform/atspi/AtSpiWorker.hpp"

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"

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

// The application on the bus with process `pid` (a new reference), or null.
AtspiAccessible* applicationOf(int pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    GError* error = nullptr;
    const auto appPid = atspi_accessible_get_process_id(app, &error);
    if (error) g_error_free(error);
    if (!error && static_cast<int>(appPid) == pid) {
      found = app;
    } else {
      g_object_unref(app);
    }
  }
  g_object_unref(desktop);
  return found;
}

// A job posted while another job reads (from that job, from another thread, or falling due
// after a delay) starts only once the reading job has returned: not while libatspi waits
// for an application that does not answer, nor where the loop is turned from inside the job
// as libatspi may turn it while it waits.
TEST(AtSpiWorker, AJobPostedDuringAReadStartsAfterIt) {
  if (!std::getenv("LUMO_TEST_DISPLAY"))
    GTEST_SKIP() << "needs the test session (scripts/run-tests)";
  test::qtApp();
  ASSERT_TRUE(AtSpiWorker::shared().isReady());
  test::Probe probe({"--title", "Slow answers"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  AtspiAccessible* app = nullptr;
  for (int attempt = 0; attempt < 150 && !app; ++attempt) {
    app = AtSpiWorker::shared().call([&] { return applicationOf(probe.pid()); });
    if (!app) QThread::msleep(100);
  }
  ASSERT_TRUE(app);

  // Stopped, the probe answers nothing: each question waits for libatspi's time-out.
  ASSERT_EQ(::kill(probe.pid(), SIGSTOP), 0);
  std::atomic<bool> reading{false};
  std::atomic<int> startedInside{0}, ran{0};
  std::promise<void> readStarted, readEnded;
  const auto later = [&] {
    if (reading) ++startedInside;
    ++ran;
  };
  AtSpiWorker::shared().post([&] {
    AtSpiWorker::shared().post(later);
    AtSpiWorker::shared().postAfter(std::chrono::milliseconds(50), later);
    reading = true;
    readStarted.set_value();
    for (int i = 0; i < 3; ++i) {
      GError* error = nullptr;
      GHashTable* attributes = atspi_accessible_get_attributes(app, &error);
      if (error) g_error_free(error);
      if (attributes) g_hash_table_unref(attributes);
    }
    // The delay has long passed: its timer fires here, and the jobs are ready to run.
    for (int i = 0; i < 20; ++i)
      g_main_context_iteration(g_main_context_get_thread_default(), FALSE);
    reading = false;
    readEnded.set_value();
  });
  readStarted.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  AtSpiWorker::shared().post(later);
  readEnded.get_future().wait();
  ::kill(probe.pid(), SIGCONT);
  for (int i = 0; i < 1000 && ran < 3; ++i) QThread::msleep(10);
  AtSpiWorker::shared().post([app] { g_object_unref(app); });
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(startedInside, 0) << "a job ran inside another job's read";
}

}  // namespace
}  // namespace lumo
