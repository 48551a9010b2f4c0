/*
 * Builds the tray texts for a call under capture. live() puts the one line made by label() into
 * both a title and a tooltip, while deadAir() turns a capture verdict into a warning, or into
 * nothing when the verdict lacks a title or a detail.
 */
#include "kit/calls/CallIndicator.hpp"

#include <algorithm>
#include <chrono>

namespace lumo {

std::string CallIndicator::label(const std::optional<std::string>& startedAt, bool paused,
                                 std::int64_t caught, TimePoint now) {
  std::string out = paused ? "paused" : "listening";
  if (startedAt)
    if (const auto start = parseInternetDateTime(*startedAt)) {
      // The cast drops the part minute, so 15:00:00 to 15:03:30 reads 3m. A start later than now
      // gives a negative count, which the max below turns into 0m.
      const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *start).count();
      out += " \u00b7 " + std::to_string(std::max<std::int64_t>(0, minutes)) + "m";
    }
  if (!paused && caught > 0) out += " \u00b7 " + std::to_string(caught) + " caught";
  return out;
}

CallIndicator CallIndicator::live(const std::optional<std::string>& startedAt, bool paused,
                                  std::int64_t caught, TimePoint now) {
  const std::string text = label(startedAt, paused, caught, now);
  return {" " + text, "Lumo is capturing this call \u2014 " + text + ". Click for the live call.",
          false};
}

std::optional<CallIndicator> CallIndicator::deadAir(const CaptureHealth& verdict) {
  const auto title = verdict.warningTitle();
  const auto detail = verdict.warningDetail();
  if (!title || !detail) return std::nullopt;
  return CallIndicator{" \u26a0 " + *title, *title + ". " + *detail, true};
}

}  // namespace lumo
