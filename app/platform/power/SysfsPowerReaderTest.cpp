/*
 * Runs SysfsPowerReader against temporary trees of small files that imitate /sys, /proc and /var,
 * and against private D-Bus buses for the live power profile. The table tests build a new tree per
 * case, point a reader at it and compare its answer with the expected one. The bus tests start a
 * bus of their own, and one also puts a fake profiles daemon on it, served by a second thread
 * because the reader blocks the test thread while it waits. Where a bus must not matter, the
 * reader gets an address that cannot be opened, which forces it back to the saved state file.
 */
#include "app/platform/power/SysfsPowerReader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include "kit/base/test/TempDir.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// A fake root: files are written relative to it and the folder goes away with the test.
class FixtureTree {
 public:
  void write(const std::string& relative, const std::string& text) const {
    // The parent folders come first because an ofstream does not create them. The stream is a
    // temporary, so the text is flushed and closed before write() returns and a reader built next
    // sees all of it.
    fs::create_directories((root() / relative).parent_path());
    std::ofstream(root() / relative) << text;
  }
  void zone(const std::string& name, const std::string& temp,
            const std::map<std::string, std::string>& files = {}) const {
    // Writes only the files it is given. Calling it again for the same zone replaces the
    // temperature and leaves trip files from an earlier call in place, which
    // ReadsAfreshOnEveryCall relies on.
    write("sys/class/thermal/" + name + "/temp", temp);
    for (const auto& [file, text] : files) write("sys/class/thermal/" + name + "/" + file, text);
  }
  const fs::path& root() const { return dir_.path(); }

 private:
  test::TempDir dir_;
};

// A bus address where nothing answers: the reader falls back to the daemon's state file.
const std::string kNoBus = "unix:path=/nonexistent/lumo-no-bus";

// A session bus of the test's own: a stand-in daemon another test registers meanwhile on
// the shared one is not on it.
class PrivateBus {
 public:
  PrivateBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }
  ~PrivateBus() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // GLib gives null for a bus that is not up, and a std::string cannot be built from null. The bus
  // is up from the constructor to the destructor, so the address holds for just as long.
  std::string address() const { return g_test_dbus_get_bus_address(bus_); }

 private:
  GTestDBus* bus_;
};

// Stands in for power-profiles-daemon on the test session's bus (the real one needs the
// system bus and polkit): owns the daemon's bus name and answers ActiveProfile.
class ProfilesDaemonOnTheBus {
 public:
  // Connects, registers the object and claims the name on the calling thread, then hands the
  // context to a new thread that answers requests. A failure on the way does not throw: it leaves
  // ready_ false, so a test must check ready() before it trusts an answer.
  ProfilesDaemonOnTheBus(const std::string& address, const std::string& name,
                         const std::string& path, std::string profile)
      : profile_(std::move(profile)), context_(g_main_context_new()) {
    // GDBus delivers an object's calls to the context that was the thread default when the object
    // was registered. Pushing context_ here sends them to the loop thread started below; without
    // it they would wait on the default context, which nobody runs.
    g_main_context_push_thread_default(context_);
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_) {
      const std::string xml = "<node><interface name='" + name +
                              "'><property name='ActiveProfile' type='s' access='read'/>"
                              "</interface></node>";
      info_ = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
      // Only the property getter is filled in. GDBus itself answers the standard Properties.Get
      // call that the reader sends, and calls this getter for the value.
      static const GDBusInterfaceVTable vtable = {
          nullptr, &ProfilesDaemonOnTheBus::property, nullptr, {}};
      registration_ = g_dbus_connection_register_object(bus_, path.c_str(), info_->interfaces[0],
                                                        &vtable, this, nullptr, nullptr);
      // The name is claimed after the object is registered, so a client that can see the name also
      // finds the object behind it.
      GVariant* owned = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (owned) {
        guint32 result = 0;
        g_variant_get(owned, "(u)", &result);
        ready_ = registration_ > 0 && result == 1;  // the primary owner
        g_variant_unref(owned);
      }
    }
    // The context has to be released here before the new thread can push it, as a context belongs
    // to one thread at a time.
    g_main_context_pop_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // The thread starts even when the connection failed, so the destructor can quit and join
    // without asking how far the constructor got.
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~ProfilesDaemonOnTheBus() {
    // The quit is queued on the context instead of called directly. If the destructor runs before
    // the thread has entered g_main_loop_run(), a direct quit would be lost and join() would wait
    // forever; a queued one is run once the loop starts.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // After the join no property() call can be running, so the object, the connection and profile_
    // can go. Closing the connection also gives up the bus name, which a later case may claim
    // again.
    thread_.join();
    if (bus_) {
      if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (info_) g_dbus_node_info_unref(info_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  ProfilesDaemonOnTheBus(const ProfilesDaemonOnTheBus&) = delete;
  ProfilesDaemonOnTheBus& operator=(const ProfilesDaemonOnTheBus&) = delete;

  bool ready() const { return ready_; }

 private:
  // Runs on the loop thread while the test thread waits in the reader. profile_ needs no lock
  // because it is set before the thread starts and does not change afterwards.
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* name, GError**, gpointer self) {
    if (std::string(name) != "ActiveProfile") return nullptr;
    return g_variant_new_string(static_cast<ProfilesDaemonOnTheBus*>(self)->profile_.c_str());
  }

  std::string profile_;
  GMainContext* context_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  bool ready_ = false;
  std::thread thread_;
};

// Temperatures are in thousandths of a degree Celsius, as the kernel writes them: 105000 is 105
// °C. The active trip at 50000 is there to show that passing it does not raise the level: 95000
// with only that trip left readable is expected to be nominal.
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
  // Starts from the laptop's files and then replaces or adds the given ones, so a case names only
  // what differs, such as a mode file or a broken trip temperature.
  auto laptopTripsWith = [](const Files& changes) {
    Files files = kLaptopTrips;
    for (const auto& [k, v] : changes) files[k] = v;
    return files;
  };
  // A tree holding thermal_zone0 alone.
  auto oneZone = [](const std::string& temp, const Files& files = kLaptopTrips) {
    // The builder captures copies because it runs in the loop at the end of the test, when the
    // strings passed to oneZone() are long gone. laptopZones() captures by copy for the same
    // reason.
    return [=](const FixtureTree& t) { t.zone("thermal_zone0", temp, files); };
  };
  // A tree of zones (name, temperature), each with the laptop's trip points.
  auto laptopZones = [](const std::vector<std::pair<std::string, std::string>>& zones) {
    return [=](const FixtureTree& t) {
      for (const auto& [name, temp] : zones) t.zone(name, temp, kLaptopTrips);
    };
  };
  // The levels follow from the distance to the trips: 87000 is 3000 below the passive trip at
  // 90000 and is fair, 91000 is past it and serious, 105000 meets the critical trip. With a
  // critical trip alone, 92000 is still serious though 13000 short of it. Among the garbage,
  // "95000abc" fails because digits must fill the whole text, and the long row of nines because it
  // overflows a long. trip_point_x is skipped as x is no number, trip_point_9 because it has no
  // temperature file.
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
      {"a critical trip alone still has a serious band",
       oneZone("92000\n", {{"trip_point_0_type", "critical\n"}, {"trip_point_0_temp", "105000\n"}}),
       ThermalLevel::serious},
      {"disabled zone is left out", oneZone("110000\n", laptopTripsWith({{"mode", "disabled\n"}})),
       ThermalLevel::nominal},
      {"enabled zone counts", oneZone("110000\n", laptopTripsWith({{"mode", "enabled\n"}})),
       ThermalLevel::critical},
      {"a temperature that does not read is not a cool one",
       laptopZones({{"thermal_zone0", "45000\n"}, {"thermal_zone1", "hot\n"}}),
       ThermalLevel::serious},
      {"garbage temperatures read serious",
       laptopZones({{"thermal_zone0", ""},
                    {"thermal_zone2", "95000abc\n"},
                    {"thermal_zone3", "99999999999999999999999\n"},
                    {"thermal_zone4", "\xff\xfe\n"}}),
       ThermalLevel::serious},
      {"an unreadable zone does not hide a critical one",
       laptopZones({{"thermal_zone0", "106000\n"}, {"thermal_zone1", "hot\n"}}),
       ThermalLevel::critical},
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
       ThermalLevel::serious},
  };
  for (const auto& c : cases) {
    FixtureTree tree;
    c.build(tree);
    // This reader has no bus address, so snapshot() may also ask the host's system bus about the
    // profile. Comparing only the thermal part keeps the host's power mode out of the result.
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
  // The link target is relative to the link's own folder: from sys/class/thermal, two steps up
  // lead to sys, then down into devices. The temperature of 96000 lies between the passive trip at
  // 90000 and the critical one at 105000, hence serious.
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
  // Two ways to hang a plain read. The FIFO has no writer, so the non-blocking open returns at
  // once and the read finds an end of file: empty text, no number. /dev/zero never ends, but its
  // first read already passes the 4096-byte limit and is given up.
  ASSERT_EQ(::mkfifo((tree.root() / "sys/class/thermal/thermal_zone0/temp").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", tree.root() / "sys/class/thermal/thermal_zone1/temp");
  fs::create_directories(tree.root() / "sys/firmware/acpi");
  fs::create_symlink("/dev/zero", tree.root() / "sys/firmware/acpi/platform_profile");
  // Zones that never give a temperature read as unknown, which counts as serious.
  EXPECT_EQ(SysfsPowerReader(tree.root(), kNoBus).snapshot(),
            (PowerSnapshot{ThermalLevel::serious, false}));
}

TEST(SysfsPowerReader, ReadsLowPowerFromThePlatformProfileOrTheRunningDaemon) {
  const std::string saver = "[State]\nDriver=intel_pstate\nProfile=power-saver\n";
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    bool expected;
  };
  // With no bus to ask, a saved power-saver counts only if some numbered /proc folder has the
  // daemon's name. That is why the same name under proc/self gives false and under proc/812 gives
  // true. The platform profile must match exactly, so "low-power-ish" fails, and "balanced" there
  // does not overrule a daemon in power-saver.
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
    SysfsPowerReader reader(tree.root(), kNoBus);
    EXPECT_EQ(reader.lowPower(), c.expected) << c.name;
    // The trees hold no thermal zones, so the level must stay nominal whatever the profile says.
    EXPECT_EQ(reader.snapshot(), (PowerSnapshot{ThermalLevel::nominal, c.expected})) << c.name;
  }
}

// When the bus answers, the daemon's live profile decides, whatever its state file says.
TEST(SysfsPowerReader, AsksTheDaemonOnTheBusBeforeItsStateFile) {
  const PrivateBus bus;
  const std::string address = bus.address();
  FixtureTree tree;
  // The saved profile is balanced, so a true result below can only have come from the bus.
  tree.write("var/lib/power-profiles-daemon/state.ini", "[State]\nProfile=balanced\n");
  struct Case {
    std::string name, path, profile;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "power-saver", true},
      {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
       "power-saver", true},
      {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "performance", false},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop: its destructor takes the name off the bus before the next
    // case, so two daemons are never there together.
    ProfilesDaemonOnTheBus daemon(address, c.name, c.path, c.profile);
    ASSERT_TRUE(daemon.ready()) << c.name;
    EXPECT_EQ(SysfsPowerReader(tree.root(), address).lowPower(), c.expected)
        << c.name << " " << c.profile;
  }
  // A bus without the daemon: a saved power-saver is stale, even with a process that
  // looks like the daemon.
  tree.write("var/lib/power-profiles-daemon/state.ini", "[State]\nProfile=power-saver\n");
  tree.write("proc/812/comm", "power-profiles-\n");
  // Neither service name answers, so the bus question yields an empty profile instead of nullopt,
  // and the state file is not read. The next line reads the same tree without a bus and gets true,
  // which proves that the file and the process would have been believed.
  EXPECT_FALSE(SysfsPowerReader(tree.root(), address).lowPower());
  EXPECT_TRUE(SysfsPowerReader(tree.root(), kNoBus).lowPower());
}

// The daemon is asked once a minute for the life of the app: a question must leave no
// bus worker thread behind (GIO's shared bus kept one, and its buffers, for good).
TEST(SysfsPowerReader, AskingTheBusLeavesNoThreadBehind) {
  const PrivateBus bus;
  const std::string address = bus.address();
  const auto threads = [] {
    std::size_t n = 0;
    // Linux lists one entry per thread of the process in this folder.
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  FixtureTree tree;
  // Counted after the bus is up, so threads that starting it may have made are not blamed on the
  // reader. Three questions follow, so a thread kept by even one of them changes the count.
  const std::size_t before = threads();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(SysfsPowerReader(tree.root(), address).lowPower());
  EXPECT_EQ(threads(), before);
}

TEST(SysfsPowerReader, ReadsAfreshOnEveryCall) {
  FixtureTree tree;
  tree.zone("thermal_zone0", "45000\n", kLaptopTrips);
  const SysfsPowerReader reader(tree.root());
  const PowerStateReading& seam = reader;
  EXPECT_EQ(seam.snapshot(), PowerSnapshot::nominal);
  // Only the temperature changes; the trip files written above remain. 106000 is past the critical
  // trip at 105000, and the same reader object must notice it.
  tree.zone("thermal_zone0", "106000\n");
  tree.write("sys/firmware/acpi/platform_profile", "low-power\n");
  EXPECT_EQ(seam.snapshot(), (PowerSnapshot{ThermalLevel::critical, true}));
}

// Uses the real root and the system bus, so no particular result can be expected here, only that
// nothing is thrown.
TEST(SysfsPowerReader, ThisMachineReadsWithoutFailing) {
  // Whatever the host has (often no zones in a container), reading must not throw.
  EXPECT_NO_THROW(SysfsPowerReader().snapshot());
}

}  // namespace
}  // namespace lumo
