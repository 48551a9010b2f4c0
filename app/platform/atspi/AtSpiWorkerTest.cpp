#include "app/platform/atspi/AtSpiWorker.hpp"

#include <atspi/atspi.h>
#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/atspi/AtSpiReader.hpp"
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

// A caller that holds the main thread waits for the job in progress only, never for the
// background reads queued behind it; a plain call keeps its place in the queue.
TEST(AtSpiWorker, ACallFirstRunsBeforeTheJobsWaiting) {
  AtSpiWorker& worker = AtSpiWorker::shared();
  std::promise<void> started, release;
  auto released = release.get_future().share();
  std::vector<std::string> order;  // written on the worker only
  worker.post([&, released] {
    started.set_value();
    released.wait();
    order.push_back("running");
  });
  started.get_future().wait();
  for (int i = 0; i < 3; ++i)
    worker.post([&, i] { order.push_back("queued " + std::to_string(i)); });
  auto first = std::async(std::launch::async, [&] {
    return worker.callFirst([&] {
      order.push_back("first");
      return true;
    });
  });
  auto plain = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // after the first is posted
    return worker.call([&] {
      order.push_back("plain");
      return true;
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  release.set_value();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(plain.get());
  EXPECT_EQ(order, (std::vector<std::string>{"running", "first", "queued 0", "queued 1", "queued 2",
                                             "plain"}));
}

// A field read for the main thread that waits on the bus runs no background read inside
// its wait: each read queued behind it would hold the main thread for its whole budget.
TEST(AtSpiWorker, ACallFirstWaitingOnTheBusRunsNoQueuedJobInside) {
  if (!std::getenv("LUMO_TEST_DISPLAY"))
    GTEST_SKIP() << "needs the test session (scripts/run-tests)";
  AtSpiWorker& worker = AtSpiWorker::shared();
  ASSERT_TRUE(worker.isReady());
  std::promise<void> started, release;
  auto released = release.get_future().share();
  std::vector<std::string> order;  // written on the worker only
  worker.post([&, released] {
    started.set_value();
    released.wait();
  });
  started.get_future().wait();
  for (int i = 0; i < 3; ++i)
    worker.post([&, i] { order.push_back("queued " + std::to_string(i)); });
  auto first = std::async(std::launch::async, [&] {
    return worker.callFirst([&] {
      order.push_back("first asks");
      // Real round trips to the bus, as a field read makes.
      for (int i = 0; i < 5; ++i) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        GError* error = nullptr;
        atspi_accessible_get_child_count(desktop, &error);
        if (error) g_error_free(error);
        g_object_unref(desktop);
      }
      order.push_back("first answered");
      return true;
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  release.set_value();
  EXPECT_TRUE(first.get());
  std::promise<void> drained;
  worker.post([&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(order, (std::vector<std::string>{"first asks", "first answered", "queued 0", "queued 1",
                                             "queued 2"}));
}

// This process's sockets whose other end was opened by `pid`: its connections to that
// process, none through a bus daemon.
std::set<int> socketsTo(int pid) {
  std::set<int> out;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/fd"), closedir);
  if (!dir) return out;
  while (const dirent* entry = readdir(dir.get())) {
    const int fd = std::atoi(entry->d_name);
    struct stat info {};
    if (fd <= 2 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == pid)
      out.insert(fd);
  }
  return out;
}

// The descriptors `context` polls: its owner's, or this thread's while it dispatches it.
std::set<int> polledBy(GMainContext* context) {
  std::vector<GPollFD> fds(64);
  gint timeout = 0;
  for (;;) {
    const gint n = g_main_context_query(context, G_MAXINT, &timeout, fds.data(),
                                        static_cast<gint>(fds.size()));
    const bool complete = static_cast<std::size_t>(n) <= fds.size();
    fds.resize(static_cast<std::size_t>(n));
    if (complete) break;
  }
  std::set<int> out;
  for (const auto& fd : fds) out.insert(fd.fd);
  return out;
}

// libatspi sets up its direct connection to an application (GTK and Chromium offer one) on
// the default context whatever context it was given: Qt's main thread then ran that
// connection's replies and events inside the library while the worker read the same caches,
// and the process's heap got corrupted. The connection must be the worker's alone.
TEST(AtSpiWorker, NoConnectionOfTheLibraryIsServedByTheMainThreadsLoop) {
  if (!std::getenv("LUMO_TEST_DISPLAY"))
    GTEST_SKIP() << "needs the test session (scripts/run-tests)";
  test::qtApp();
  test::Probe probe({"--title", "Direct line", "--entry", "Direct text"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  const int pid = probe.pid();
  // The probe's tree reaches the bus a moment after its window shows, and the library opens
  // its direct connection once the application's answer to its address question has been
  // dispatched on the worker: read until both have happened.
  bool read = false;
  std::set<int> direct;
  for (int attempt = 0; attempt < 150 && (!read || direct.empty()); ++attempt) {
    const auto names = AtSpiWorker::shared().call([pid] {
      return AtSpiReader(pid, AtSpiBudget::lasting(std::chrono::milliseconds(5000)))
          .windowNames(pid);
    });
    read = read || std::find(names.begin(), names.end(), "Direct line") != names.end();
    direct = socketsTo(pid);
    if (!read || direct.empty()) QThread::msleep(100);
  }
  ASSERT_TRUE(read) << "the worker never read the probe's window";
  ASSERT_FALSE(direct.empty()) << "the library opened no direct connection to the probe";
  // The default context is the one Qt's main thread (this one) dispatches; the worker's is
  // its thread's default while it runs a job.
  const auto mainLoops = polledBy(g_main_context_default());
  const auto workers =
      AtSpiWorker::shared().call([] { return polledBy(g_main_context_get_thread_default()); });
  for (const int fd : direct) {
    EXPECT_EQ(mainLoops.count(fd), 0u)
        << "the main thread's loop polls " << fd << " (to the probe)";
    EXPECT_EQ(workers.count(fd), 1u) << "the worker's loop does not poll " << fd;
  }
}

}  // namespace
}  // namespace lumo
