#include "app/platform/atspi/BusProcesses.hpp"

#include <atspi/atspi.h>

namespace lumo {
namespace {

// A map node with its key, as the allocator hands it out.
constexpr std::size_t kEntryOverhead = 64;

}  // namespace

std::optional<int> BusProcesses::find(const std::string& bus) const {
  const auto it = pids_.find(bus);
  if (it == pids_.end()) return std::nullopt;
  return it->second;
}

void BusProcesses::remember(const std::string& bus, int pid) {
  const std::size_t entry = kEntryOverhead + bus.capacity();
  if (entry > capacity_ || pids_.count(bus)) return;
  if (bytes_ + entry > capacity_) {
    pids_.clear();
    bytes_ = 0;
  }
  pids_.emplace(bus, pid);
  bytes_ += entry;
}

std::optional<int> BusProcesses::processOf(AtspiAccessible* accessible) {
  auto* app = ATSPI_OBJECT(accessible)->app;
  const std::string bus = app && app->bus_name ? app->bus_name : "";
  if (!bus.empty()) {
    if (const auto pid = find(bus)) return pid;
  }
  GError* error = nullptr;
  const int pid = static_cast<int>(atspi_accessible_get_process_id(accessible, &error));
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  if (!bus.empty()) remember(bus, pid);
  return pid;
}

BusProcesses& BusProcesses::ofThisThread() {
  thread_local BusProcesses processes;
  return processes;
}

}  // namespace lumo
