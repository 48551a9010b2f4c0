#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include "kit/base/Error.hpp"

namespace lumo {

// A wait that a stop request ended early.
class CancelledError : public Error {
 public:
  CancelledError() : Error("cancelled") {}
};

// The waits between retries, behind a seam so tests can record them instead of sleeping.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Waits `seconds`; throws CancelledError at once when a stop is requested.
  virtual void sleep(std::chrono::duration<double> seconds) = 0;
};

// Really waits, on the calling thread, until the time is up or `stop` is requested.
class ThreadSleeper final : public Sleeper {
 public:
  explicit ThreadSleeper(std::stop_token stop = {}) : stop_(std::move(stop)) {}
  void sleep(std::chrono::duration<double> seconds) override;

 private:
  std::stop_token stop_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
};

}  // namespace lumo
