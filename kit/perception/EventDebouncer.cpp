#include "kit/perception/EventDebouncer.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace lumo {

std::vector<CaptureEvent> EventDebouncer::coalesce(const std::vector<CaptureEvent>& events) const {
  // Sort pointers, not events: a burst of thousands would otherwise copy every key twice.
  std::vector<const CaptureEvent*> order;
  order.reserve(events.size());
  for (const auto& event : events) order.push_back(&event);
  std::stable_sort(order.begin(), order.end(),
                   [](const CaptureEvent* a, const CaptureEvent* b) { return a->at < b->at; });

  // Only the time an event of the key was last seen decides; keys point into `events`.
  std::unordered_map<std::string_view, double> lastSeen;
  std::vector<CaptureEvent> kept;
  for (const CaptureEvent* event : order) {
    auto [slot, isNew] = lastSeen.try_emplace(event->key, event->at);
    if (!isNew && event->at - slot->second < quietWindow) {
      slot->second = event->at;
      continue;
    }
    slot->second = event->at;
    kept.push_back(*event);
  }
  return kept;
}

}  // namespace lumo
