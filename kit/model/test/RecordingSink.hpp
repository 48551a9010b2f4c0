#pragma once
#include <mutex>
#include <vector>
#include "kit/model/EgressGuard.hpp"

namespace lumo {

// Installs itself as the process-wide egress sink while alive and keeps every attempt.
class RecordingSink {
 public:
  RecordingSink() {
    EgressGuard::setLedgerSink([this](const EgressAttempt& attempt) {
      std::lock_guard lock(mutex_);
      attempts_.push_back(attempt);
    });
  }
  ~RecordingSink() { EgressGuard::setLedgerSink(nullptr); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  std::vector<EgressAttempt> attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<EgressAttempt> attempts_;
};

}  // namespace lumo
