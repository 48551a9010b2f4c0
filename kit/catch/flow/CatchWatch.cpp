#include "kit/catch/flow/CatchWatch.hpp"

namespace lumo {

bool CatchWatch::begin() {
  if (running_) return false;
  running_ = true;
  return true;
}

bool CatchWatch::finish(const CatchOutcome& outcome) {
  running_ = false;
  const auto* found = outcome.as<CatchOutcome::Found>();
  if (!found) {
    pending_.reset();
    shown_.reset();
    return false;
  }
  if (found->signature == shown_) return false;
  if (found->signature == pending_) {
    shown_ = found->signature;
    pending_.reset();
    return true;
  }
  pending_ = found->signature;
  return false;
}

void CatchWatch::reset() {
  pending_.reset();
  shown_.reset();
}

}  // namespace lumo
