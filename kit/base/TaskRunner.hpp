#pragma once
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace lumo {

// Where flows run blocking work (model calls, file scans) and where their results land.
// Work goes off the main thread; its result comes back on the main thread, where all flow
// state lives. The app runs it on a thread pool with queued calls back to the GUI thread;
// tests run it inline or step it by hand.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  // Runs `work` off the main thread. `work` must not touch flow state.
  virtual void runInBackground(std::function<void()> work) = 0;
  // Runs `fn` on the main thread, after the caller returns when the caller is on it.
  virtual void runOnMain(std::function<void()> fn) = 0;

  // Runs `work` off the main thread and hands its result to `done` on the main thread.
  // An exception escaping `work` reaches `failed` (with its message) instead; without
  // `failed` it is logged and `done` is not called.
  template <class Work, class Done>
  void run(Work work, Done done, std::function<void(const std::string&)> failed = {}) {
    using Result = std::invoke_result_t<Work&>;
    runInBackground([this, work = std::move(work), done = std::move(done),
                     failed = std::move(failed)]() mutable {
      std::string error;
      try {
        if constexpr (std::is_void_v<Result>) {
          work();
          runOnMain(std::move(done));
        } else {
          auto result = std::make_shared<Result>(work());
          runOnMain([done = std::move(done), result]() mutable { done(std::move(*result)); });
        }
        return;
      } catch (const std::exception& e) {
        error = e.what();
      } catch (...) {
        error = "unknown error";
      }
      deliverFailure(std::move(failed), std::move(error));
    });
  }

 private:
  void deliverFailure(std::function<void(const std::string&)> failed, std::string error);
};

// Runs everything at once on the calling thread: results arrive before `run` returns.
class InlineTaskRunner final : public TaskRunner {
 public:
  void runInBackground(std::function<void()> work) override { work(); }
  void runOnMain(std::function<void()> fn) override { fn(); }
};

// Holds work until a test lets it go, so a test can act between a task's start and its
// result (a second request, a cancel, a blind toggle). Thread-safe queues; runs on the
// thread that drains them.
class DeferredTaskRunner final : public TaskRunner {
 public:
  void runInBackground(std::function<void()> work) override;
  void runOnMain(std::function<void()> fn) override;

  // Runs the queued background work (and any it queues), in order. Returns how many ran.
  std::size_t runBackground();
  // Runs the queued main-thread work (and any it queues), in order. Returns how many ran.
  std::size_t runMain();
  // Alternates both until nothing is queued.
  void runAll();

  std::size_t pendingBackground() const;
  std::size_t pendingMain() const;

 private:
  std::size_t drain(std::deque<std::function<void()>>& queue);
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> background_;
  std::deque<std::function<void()>> main_;
};

}  // namespace lumo
