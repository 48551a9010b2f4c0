/*
 * Builds a snapshot from constant times and flags, and lets the real HealthEngine judge it, so the
 * preview follows the engine's rules.
 */
#include "kit/ui-models/HealthSamples.hpp"

#include <algorithm>

#include "kit/base/Time.hpp"

namespace lumo {

HealthSnapshot HealthSamples::snapshot() {
  HealthSnapshot s;
  s.now = *parseIso("2026-07-12T12:00:00Z");
  s.launchedAt = *parseIso("2026-07-12T08:00:00Z");
  // Two minutes before the snapshot's now.
  s.lastJournalWriteAt = *parseIso("2026-07-12T11:58:00Z");
  s.accessibilityGranted = false;
  s.modelCallsFailing = false;
  s.blinded = false;
  s.callCaptureEnabled = true;
  s.micPermission = MicPermission::granted;
  s.callModelOnDisk = true;
  return s;
}

std::vector<HealthItem> HealthSamples::brokenItems() {
  auto items = HealthEngine::evaluate(snapshot());
  // Erasing in place keeps the remaining items in the engine's order.
  std::erase_if(items, [](const HealthItem& i) { return i.state != HealthState::broken; });
  return items;
}

}  // namespace lumo
