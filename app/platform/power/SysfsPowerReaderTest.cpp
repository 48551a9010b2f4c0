#include "app/platform/power/SysfsPowerReader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include "kit/base/test/TempDir.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// A fake root: files are written relative to it and the folder goes away with the test.
class FixtureTree {
 public:
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((root() / relative).parent_path());
    std::ofstream(root() / relative) << text;
  }
  void zone(const std::string& name, const std::string& temp,
            const std::map<std::string, std::string>& files = {}) const {
    write("sys/class/thermal/" + name + "/temp", temp);
    for (const auto& [file, text] : files) write("sys/class/thermal/" + name + "/" + file, text);
  }
  const fs::path& root() const { return dir_.path(); }

 private:
  test::TempDir dir_;
};

const std::map<std::string, std::string> kLaptopTrips = {
    {"trip_point_0_type", "critical\n"}, {"trip_point_0_temp", "105000\n"},
    {"trip_point_1_type", "passive\n"},  {"trip_point_1_temp", "90000\n"},
    {"trip_point_2_type", "active\n"},   {"trip_point_2_temp", "50000\n"},
};

TEST(SysfsPowerReader, ReadsZonesAgainstTheirTripPoints) {
  struct Case {
    std::string name;
    std::function<void(const FixtureTree&)> build;
    ThermalLevel expected;
  };
  using Files = std::map<std::string, std::string>;
  auto laptopTripsWith = [](const Files& changes) {
    Files files = kLaptopTrips;
    for (const auto& [k, v] : changes) files[k] = v;
    return files;
  };
  // A tree holding thermal_zone0 alone.
  auto oneZone = [](const std::string& temp, const Files& files = kLaptopTrips) {
    return [=](const FixtureTree& t) { t.zone("thermal_zone0", temp, files); };
  };
  // A tree of zones (name, temperature), each with the laptop's trip points.
  auto laptopZones = [](const std::vector<std::pair<std::string, std::string>>& zones) {
    return [=](const FixtureTree& t) {
      for (const auto& [name, temp] : zones) t.zone(name, temp, kLaptopTrips);
    };
  };
  const std::vector<Case> cases = {
      {"no thermal folder", [](auto&) {}, ThermalLevel::nominal},
      {"cool laptop", oneZone("45000\n"), ThermalLevel::nominal},
      {"near passive", oneZone("87000\n"), ThermalLevel::fair},
      {"throttling", oneZone("91000\n"), ThermalLevel::serious},
      {"at critical", oneZone("105000"), ThermalLevel::critical},
      {"worst of several zones",
       laptopZones({{"thermal_zone0", "45000\n"},
                    {"thermal_zone7", "95000\n"},
                    {"thermal_zone12", "88000\n"}}),
       ThermalLevel::serious},
      {"zone without trips", oneZone("99000\n", {}), ThermalLevel::nominal},
      {"disabled zone is left out", oneZone("110000\n", laptopTripsWith({{"mode", "disabled\n"}})),
       ThermalLevel::nominal},
      {"enabled zone counts", oneZone("110000\n", laptopTripsWith({{"mode", "enabled\n"}})),
       ThermalLevel::critical},
      {"garbage temperatures are left out",
       laptopZones({{"thermal_zone0", "hot\n"},
                    {"thermal_zone1", ""},
                    {"thermal_zone2", "95000abc\n"},
                    {"thermal_zone3", "99999999999999999999999\n"},
                    {"thermal_zone4", "\xff\xfe\n"}}),
       ThermalLevel::nominal},
      {"garbage trip points are left out",
       oneZone("95000\n", laptopTripsWith({{"trip_point_1_temp", "ninety\n"},
                                           {"trip_point_0_temp", ""},
                                           {"trip_point_x_type", "passive\n"},
                                           {"trip_point_x_temp", "1000\n"},
                                           {"trip_point_9_type", "passive\n"}})),
       ThermalLevel::nominal},
      {"only thermal_zone<n> entries are zones",
       laptopZones({{"cooling_device0", "95000\n"},
                    {"thermal_zone", "95000\n"},
                    {"thermal_zoneX", "95000\n"}}),
       ThermalLevel::nominal},
      {"an oversized temperature file is unreadable", oneZone(std::string(100000, '9')),
       ThermalLevel::nominal},
  };
  for (const auto& c : cases) {
    FixtureTree tree;
    c.build(tree);
    EXPECT_EQ(SysfsPowerReader(tree.root()).snapshot().thermal, c.expected) << c.name;
  }
}

TEST(SysfsPowerReader, FollowsLinkedZoneFoldersLikeTheKernelsOwn) {
  FixtureTree tree;
  tree.write("sys/devices/virtual/thermal/thermal_zone3/temp", "96000\n");
  for (const auto& [file, text] : kLaptopTrips) {
    tree.write("sys/devices/virtual/thermal/thermal_zone3/" + file, text);
  }
  fs::create_directories(tree.root() / "sys/class/thermal");
  fs::create_directory_symlink("../../devices/virtual/thermal/thermal_zone3",
                               tree.root() / "sys/class/thermal/thermal_zone3");
  auto zones = SysfsPowerReader(tree.root()).thermalZones();
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0].temperature, 96000);
  EXPECT_EQ(zones[0].trips.size(), 3u);
  EXPECT_EQ(thermalLevel(zones), ThermalLevel::serious);
}

TEST(SysfsPowerReader, ANeverEndingAttributeDoesNotHangTheTick) {
  FixtureTree tree;
  fs::create_directories(tree.root() / "sys/class/thermal/thermal_zone0");
  fs::create_directories(tree.root() / "sys/class/thermal/thermal_zone1");
  ASSERT_EQ(::mkfifo((tree.root() / "sys/class/thermal/thermal_zone0/temp").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", tree.root() / "sys/class/thermal/thermal_zone1/temp");
  fs::create_directories(tree.root() / "sys/firmware/acpi");
  fs::create_symlink("/dev/zero", tree.root() / "sys/firmware/acpi/platform_profile");
  EXPECT_EQ(SysfsPowerReader(tree.root()).snapshot(), PowerSnapshot::nominal);
}

TEST(SysfsPowerReader, ReadsLowPowerFromThePlatformProfileOrTheRunningDaemon) {
  const std::string saver = "[State]\nDriver=intel_pstate\nProfile=power-saver\n";
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"nothing there", {}, false},
      {"platform low-power", {{"sys/firmware/acpi/platform_profile", "low-power\n"}}, true},
      {"platform balanced", {{"sys/firmware/acpi/platform_profile", "balanced\n"}}, false},
      {"platform quiet is not low power",
       {{"sys/firmware/acpi/platform_profile", "quiet\n"}},
       false},
      {"platform garbage", {{"sys/firmware/acpi/platform_profile", "low-power-ish\n"}}, false},
      {"daemon running in power-saver",
       {{"var/lib/power-profiles-daemon/state.ini", saver},
        {"proc/1/comm", "systemd\n"},
        {"proc/812/comm", "power-profiles-\n"}},
       true},
      {"saved power-saver without the daemon",
       {{"var/lib/power-profiles-daemon/state.ini", saver},
        {"proc/1/comm", "systemd\n"},
        {"proc/self/comm", "power-profiles-\n"}},
       false},
      {"daemon running in balanced",
       {{"var/lib/power-profiles-daemon/state.ini", "[State]\nProfile=balanced\n"},
        {"proc/812/comm", "power-profiles-\n"}},
       false},
      {"profile outside the State group",
       {{"var/lib/power-profiles-daemon/state.ini", "[Other]\nProfile=power-saver\n"},
        {"proc/812/comm", "power-profiles-\n"}},
       false},
      {"garbage state file",
       {{"var/lib/power-profiles-daemon/state.ini", "\x01\x02power-saver"},
        {"proc/812/comm", "power-profiles-\n"}},
       false},
      {"platform balanced but daemon in power-saver",
       {{"sys/firmware/acpi/platform_profile", "balanced\n"},
        {"var/lib/power-profiles-daemon/state.ini", saver},
        {"proc/812/comm", "power-profiles-\n"}},
       true},
  };
  for (const auto& c : cases) {
    FixtureTree tree;
    for (const auto& [path, text] : c.files) tree.write(path, text);
    SysfsPowerReader reader(tree.root());
    EXPECT_EQ(reader.lowPower(), c.expected) << c.name;
    EXPECT_EQ(reader.snapshot(), (PowerSnapshot{ThermalLevel::nominal, c.expected})) << c.name;
  }
}

TEST(SysfsPowerReader, ReadsAfreshOnEveryCall) {
  FixtureTree tree;
  tree.zone("thermal_zone0", "45000\n", kLaptopTrips);
  const SysfsPowerReader reader(tree.root());
  const PowerStateReading& seam = reader;
  EXPECT_EQ(seam.snapshot(), PowerSnapshot::nominal);
  tree.zone("thermal_zone0", "106000\n");
  tree.write("sys/firmware/acpi/platform_profile", "low-power\n");
  EXPECT_EQ(seam.snapshot(), (PowerSnapshot{ThermalLevel::critical, true}));
}

TEST(SysfsPowerReader, ThisMachineReadsWithoutFailing) {
  // Whatever the host has (often no zones in a container), reading must not throw.
  EXPECT_NO_THROW(SysfsPowerReader().snapshot());
}

}  // namespace
}  // namespace lumo
