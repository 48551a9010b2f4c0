#pragma once
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace lumo {

// The one thread that talks to the accessibility bus. libatspi is not thread-safe and
// runs on a GLib main context; this thread owns a context of its own (Qt dispatches the
// default one, which must never run accessibility work; the library's direct connections
// to applications are kept off it too, see AtSpiMainContext.hpp), so every libatspi call
// in the process happens here, through post().
class AtSpiWorker {
 public:
  AtSpiWorker();
  ~AtSpiWorker();  // finishes the job in progress, drops the queued ones, ends the thread
  AtSpiWorker(const AtSpiWorker&) = delete;
  AtSpiWorker& operator=(const AtSpiWorker&) = delete;

  // Runs `job` on the worker thread, after the jobs posted before it.
  void post(std::function<void()> job);
  // Runs `job` once the job in progress ends, before those still waiting.
  void postFirst(std::function<void()> job);
  // Posts `job` and waits for its result. Never call it from a job (the worker would wait
  // on itself).
  template <class F>
  auto call(F job) {
    return waitFor(std::move(job), false);
  }
  // As call(), but ahead of the jobs waiting: for a caller that holds the main thread, which
  // must not wait behind every background read queued (each bounded by its own budget).
  // The job may not rely on a job posted before it.
  template <class F>
  auto callFirst(F job) {
    return waitFor(std::move(job), true);
  }
  // False when the accessibility bus could not be reached (jobs still run; their reads
  // answer empty).
  bool isReady() const;
  // True on the worker thread.
  bool isWorkerThread() const;

  static AtSpiWorker& shared();

 private:
  void postAt(int priority, std::function<void()> job);
  template <class F>
  auto waitFor(F job, bool first) {
    std::promise<decltype(job())> result;
    auto future = result.get_future();
    const auto run = [&] { result.set_value(job()); };
    first ? postFirst(run) : post(run);
    return future.get();
  }

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Ties the jobs an object posts to the shared worker to that object's lifetime: a job not
// yet started when the scope closes is dropped, and closing waits for the one in progress
// (its reads are bounded by their budgets). Without it a job could still be reading when
// the process exits and tears down what the job uses.
class AtSpiJobScope {
 public:
  AtSpiJobScope() = default;
  ~AtSpiJobScope() { close(); }
  AtSpiJobScope(const AtSpiJobScope&) = delete;
  AtSpiJobScope& operator=(const AtSpiJobScope&) = delete;

  void post(std::function<void()> job);
  // Idempotent; never call it from a job of this scope.
  void close();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    bool open = true;
    bool running = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lumo
