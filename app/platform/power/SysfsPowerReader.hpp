#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "kit/perception/PowerSnapshot.hpp"

namespace lumo {

// The power state from the kernel's files and the power-profiles daemon, read afresh on
// every call:
// - thermal: every <root>/sys/class/thermal/thermal_zone*/ with its temp and trip points,
//   mapped by thermalLevel(); a disabled zone is left out, and a machine without zones is
//   nominal, but a zone whose temperature cannot be read (unreadable, not a number) reads
//   at least serious: an unknown state is not a cool one;
// - low power: <root>/sys/firmware/acpi/platform_profile says "low-power", or the
//   power-profiles daemon's ActiveProfile is "power-saver". The daemon is asked on the
//   system bus; when the bus does not answer, its saved state file is believed while a
//   process of that name runs.
// `root` is "/" in the app and a fixture tree in tests; `busAddress` names another bus
// than the system one (tests). Never throws.
class SysfsPowerReader final : public PowerStateReading {
 public:
  explicit SysfsPowerReader(std::filesystem::path root = "/",
                            std::optional<std::string> busAddress = std::nullopt)
      : root_(std::move(root)), busAddress_(std::move(busAddress)) {}

  PowerSnapshot snapshot() const override;
  // The zones that read; thermal() also counts those that did not.
  std::vector<ThermalZoneReading> thermalZones() const;
  ThermalLevel thermal() const;
  bool lowPower() const;

 private:
  struct ZoneScan {
    std::vector<ThermalZoneReading> readable;
    int unreadable = 0;
  };
  ZoneScan scanZones() const;
  bool powerProfilesDaemonRunning() const;
  // The daemon's ActiveProfile; nullopt when the bus does not answer. "" when the bus
  // answers but no daemon is on it.
  std::optional<std::string> activeProfileOnTheBus() const;

  std::filesystem::path root_;
  std::optional<std::string> busAddress_;
};

}  // namespace lumo
