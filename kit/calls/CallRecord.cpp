#include "kit/calls/CallRecord.hpp"

#include <chrono>
#include "kit/base/Time.hpp"

namespace lumo {

std::int64_t CallRecord::durationSeconds() const {
  const auto start = parseInternetDateTime(startedAt);
  const auto end = parseInternetDateTime(endedAt);
  if (!start || !end || *end < *start) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(*end - *start).count();
}
}  // namespace lumo
