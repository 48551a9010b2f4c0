#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/perception/Observation.hpp"

namespace lumo {

// One journal day as a plain-text report: a header, one line per run with its times and
// capture mark, the untracked gaps of 20 minutes or more, and a summary of how much of
// the day was filed into spaces.
struct DayRenderer {
  static std::string render(const std::vector<Observation>& observations, std::string_view day,
                            const std::function<std::string(const std::string&)>& displayName);
  // Five characters of the stored (UTC) wall time after the "T"; "--:--" for a text of
  // fewer than 16 characters or without "T".
  static std::string hhmm(std::string_view stamp);
  // Whole minutes from `from` to `to`, truncated toward zero; nullopt when either stamp
  // does not parse.
  static std::optional<long long> minutesBetween(std::string_view from, std::string_view to);
};

}  // namespace lumo
