/*
 * Builds an audit row from an observation, copying its fields and deriving whole minutes from its
 * two stamps.
 */
#include "kit/ui-models/InspectorRows.hpp"

#include <chrono>
#include "kit/base/Time.hpp"

namespace lumo {

AuditRow::AuditRow(const Observation& observation)
    : at(observation.at),
      until(observation.until),
      space(observation.space),
      app(observation.app),
      appName(observation.appName),
      title(observation.title),
      quality(observation.quality()) {
  const auto start = parseInternetDateTime(at);
  const auto end = parseInternetDateTime(until);
  if (!start || !end) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*end - *start).count();
  // Integer division truncates, so 119 seconds give 1, and an end before its start gives 0.
  minutes = seconds < 0 ? 0 : static_cast<int>(seconds / 60);
}

}  // namespace lumo
