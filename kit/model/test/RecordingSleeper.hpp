#pragma once
#include <mutex>
#include <vector>
#include "kit/model/Sleeper.hpp"

namespace lumo {

// Records the waits a provider asks for instead of sleeping them.
class RecordingSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::duration<double> seconds) override {
    std::lock_guard lock(mutex_);
    waits_.push_back(seconds.count());
  }
  std::vector<double> waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<double> waits_;
};

}  // namespace lumo
