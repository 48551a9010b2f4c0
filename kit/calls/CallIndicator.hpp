#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include "kit/base/Time.hpp"
#include "kit/calls/CaptureHealth.hpp"

namespace lumo {

// What the tray shows while a call is captured: the label (in the status menu's call line
// and the island strip), the title the eye would carry, its tooltip, and whether the
// attention mark is up for dead air.
struct CallIndicator {
  std::string title;
  std::string tooltip;
  bool attention = false;

  // "listening · 3m · 2 caught", "paused · 12m", "listening": whole minutes since a start
  // that parses (never below 0), the caught count only while not paused.
  static std::string label(const std::optional<std::string>& startedAt, bool paused,
                           std::int64_t caught, TimePoint now);
  // " " + label, and "Lumo is capturing this call — <label>. Click for the live call.".
  static CallIndicator live(const std::optional<std::string>& startedAt, bool paused,
                            std::int64_t caught, TimePoint now);
  // An unhealthy verdict: " ⚠ " + its title, tooltip "<title>. <detail>", attention on.
  // Absent for a healthy one.
  static std::optional<CallIndicator> deadAir(const CaptureHealth& verdict);
};

}  // namespace lumo
