#pragma once
#include <filesystem>
#include <vector>
#include "kit/perception/PowerSnapshot.hpp"

namespace lumo {

// The power state from the kernel's files, read afresh on every call:
// - thermal: every <root>/sys/class/thermal/thermal_zone*/ with its temp and trip points,
//   mapped by thermalLevel(); a zone that is disabled or whose temperature does not read
//   as a number is left out, so a machine without readable zones is nominal;
// - low power: <root>/sys/firmware/acpi/platform_profile says "low-power", or the
//   power-profiles daemon is running and its saved profile is "power-saver".
// `root` is "/" in the app and a fixture tree in tests. Never throws.
class SysfsPowerReader final : public PowerStateReading {
 public:
  explicit SysfsPowerReader(std::filesystem::path root = "/") : root_(std::move(root)) {}

  PowerSnapshot snapshot() const override;
  std::vector<ThermalZoneReading> thermalZones() const;
  bool lowPower() const;

 private:
  bool powerProfilesDaemonRunning() const;
  std::filesystem::path root_;
};

}  // namespace lumo
