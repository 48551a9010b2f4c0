#include "kit/perception/DayRenderer.hpp"

#include <chrono>
#include <cmath>
#include <set>
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"

namespace lumo {
namespace {

std::string duration(long long minutes) {
  if (minutes < 60) return std::to_string(minutes) + "m";
  std::string out = std::to_string(minutes / 60) + "h";
  if (minutes % 60 != 0) out += std::to_string(minutes % 60) + "m";
  return out;
}

}  // namespace

std::string DayRenderer::hhmm(std::string_view stamp) {
  const auto t = stamp.find('T');
  if (text::characterCount(stamp) < 16 || t == std::string_view::npos) return "--:--";
  return text::prefix(stamp.substr(t + 1), 5);
}

std::optional<long long> DayRenderer::minutesBetween(std::string_view from, std::string_view to) {
  auto a = parseIso(from);
  auto b = parseIso(to);
  if (!a || !b) return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*b - *a).count();
  return seconds / 60;  // integer division truncates toward zero
}

std::string DayRenderer::render(const std::vector<Observation>& observations, std::string_view day,
                                const std::function<std::string(const std::string&)>& displayName) {
  std::string out = "# Lumo — your day · " + std::string(day);
  if (observations.empty()) {
    return out +
           "\n\nNothing captured yet. Launch LumoApp and work as usual; check back with `lumo "
           "day`.";
  }
  out += "\n";

  std::set<std::string> spaces;
  long long filed = 0;
  const Observation* previous = nullptr;
  for (const auto& o : observations) {
    if (previous) {
      auto gap = minutesBetween(previous->until, o.at);
      if (gap && *gap >= 20) out += "\n   —— " + duration(*gap) + " untracked ——\n";
    }
    std::string label = "?? unknown context";
    if (o.space) {
      label = displayName(*o.space);
      spaces.insert(*o.space);
      ++filed;
    }
    out += "\n" + hhmm(o.at) + "–" + hhmm(o.until) + " " + o.quality() + " " + label + " · " +
           o.appName;
    if (o.title) out += " · \"" + *o.title + "\"";
    if (o.text) out += "  ⟶ " + text::replaceAll(*o.text, "\n", " ");
    previous = &o;
  }

  const long long total = static_cast<long long>(observations.size());
  const long long percent =
      std::lround(static_cast<double>(filed) / static_cast<double>(total) * 100.0);
  out += "\n\n─ " + std::to_string(spaces.size()) + " context" + (spaces.size() == 1 ? "" : "s");
  out += " · " + std::to_string(filed) + "/" + std::to_string(total) + " filed (" +
         std::to_string(percent) + "%)";
  if (filed < total) out += " · " + std::to_string(total - filed) + " unresolved";
  out += "\n";
  return out;
}

}  // namespace lumo
