#pragma once
#include <vector>
#include "kit/model/EgressGuard.hpp"
#include "kit/model/test/RecordedList.hpp"

namespace lumo {

// Installs itself as the process-wide egress sink while alive and keeps every attempt.
class RecordingSink {
 public:
  RecordingSink() {
    EgressGuard::setLedgerSink([this](const EgressAttempt& attempt) { attempts_.add(attempt); });
  }
  ~RecordingSink() { EgressGuard::setLedgerSink(nullptr); }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  std::vector<EgressAttempt> attempts() const { return attempts_.all(); }

 private:
  RecordedList<EgressAttempt> attempts_;
};

}  // namespace lumo
