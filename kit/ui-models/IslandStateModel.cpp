/*
 * Turns the island's signals into the one thing the strip shows, then words its title and hint
 * when expanded. content() picks by priority, and its result is what expandedTitle() and
 * expandedHint() take. The functions keep no state.
 */
#include "kit/ui-models/IslandStateModel.hpp"

#include <algorithm>
#include <cstdio>

#include "kit/base/Text.hpp"

namespace lumo {

bool IslandStateModel::hasPhrase(const std::optional<std::string>& phrase) {
  return phrase && !text::trimBlanks(*phrase).empty();
}

IslandContent IslandStateModel::content(const IslandSignals& s) {
  // The order is the priority: a call, healthy or not, hides a phrase, and a phrase hides
  // distilling.
  if (s.callActive && s.callHealthy) return IslandContent::listening(clock(s.callSeconds));
  if (s.callActive) return IslandContent::alert("Can't hear this call");
  // The phrase is shown untrimmed; trimming only decides whether it counts.
  if (hasPhrase(s.handPhrase)) return IslandContent::working(*s.handPhrase);
  if (s.distilling) return IslandContent::working("Reading your day…");
  return IslandContent::hidden();
}

std::string IslandStateModel::clock(std::int64_t seconds) {
  // Clamped before the divisions, so a negative count reads 0:00 and no part gets a minus sign.
  const long long s = std::max<std::int64_t>(0, seconds);
  // Room for the largest count: 16 digits of hours, six more characters and the terminator.
  char out[48];
  if (s < 3600) {
    std::snprintf(out, sizeof out, "%lld:%02lld", (s % 3600) / 60, s % 60);
  } else {
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
  }
  return out;
}

std::optional<std::string> IslandStateModel::expandedTitle(const IslandContent& content,
                                                           int callCaught) {
  switch (content.kind) {
    case IslandContent::Kind::alert:
      return "Audio reaches Lumo but it's silent";
    case IslandContent::Kind::listening: {
      std::string title = "Listening · " + content.text;
      // With nothing caught the title ends at the clock.
      if (callCaught >= 1) title += " · " + std::to_string(callCaught) + " caught";
      return title;
    }
    case IslandContent::Kind::working:
      return content.text;
    case IslandContent::Kind::hidden:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> IslandStateModel::expandedHint(const IslandContent& content) {
  switch (content.kind) {
    case IslandContent::Kind::alert:
      return "open the fix ↩";
    case IslandContent::Kind::listening:
      return "open the live call ↩";
    case IslandContent::Kind::working:
      return "open the day ↩";
    case IslandContent::Kind::hidden:
      break;
  }
  return std::nullopt;
}

}  // namespace lumo
