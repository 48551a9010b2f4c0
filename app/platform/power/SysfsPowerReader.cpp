#include "app/platform/power/SysfsPowerReader.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Kernel attribute files hold a line; anything longer, a FIFO that never ends or a
// device that streams forever reads as unreadable instead of hanging the tick.
constexpr std::size_t kMaxAttributeBytes = 4096;

std::optional<std::string> readAttribute(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[kMaxAttributeBytes + 1];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxAttributeBytes) return std::nullopt;
  }
  return text::trimWhitespace(text);
}

std::optional<long> readInteger(const fs::path& path) {
  auto text = readAttribute(path);
  if (!text || text->empty()) return std::nullopt;
  long value = 0;
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Names that are "<prefix><digits><suffix>".
std::optional<std::string> numberBetween(const std::string& name, std::string_view prefix,
                                         std::string_view suffix) {
  if (!text::startsWith(name, prefix) || !text::endsWith(name, suffix)) return std::nullopt;
  if (name.size() <= prefix.size() + suffix.size()) return std::nullopt;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return digits;
}

// One zone folder: left out (disabled), unreadable, or its reading.
struct Zone {
  enum class State { disabled, unreadable, read } state;
  ThermalZoneReading reading;
};

Zone readZone(const fs::path& zone) {
  if (readAttribute(zone / "mode") == "disabled") return {Zone::State::disabled, {}};
  auto temperature = readInteger(zone / "temp");
  if (!temperature) return {Zone::State::unreadable, {}};
  ThermalZoneReading reading{*temperature, {}};
  std::error_code ec;
  for (fs::directory_iterator it(zone, ec), end; !ec && it != end; it.increment(ec)) {
    auto n = numberBetween(it->path().filename().string(), "trip_point_", "_type");
    if (!n) continue;
    auto type = readAttribute(it->path());
    auto tripTemperature = readInteger(zone / ("trip_point_" + *n + "_temp"));
    if (type && tripTemperature) reading.trips.push_back({*type, *tripTemperature});
  }
  return {Zone::State::read, std::move(reading)};
}

// libdbus owners. The bus is a private connection, closed when the question is answered:
// GIO's shared system bus would keep a worker thread and its buffers for the life of the
// process, for a question asked once a minute.
struct BusClose {
  void operator()(DBusConnection* bus) const {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
};
using Bus = std::unique_ptr<DBusConnection, BusClose>;
struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;
struct ErrorOwner {
  DBusError error;
  ErrorOwner() { dbus_error_init(&error); }
  ~ErrorOwner() { dbus_error_free(&error); }
  ErrorOwner(const ErrorOwner&) = delete;
  ErrorOwner& operator=(const ErrorOwner&) = delete;
};

// The system bus, or the bus at `address`; null when it does not answer.
Bus openBus(const std::optional<std::string>& address) {
  ErrorOwner failure;
  Bus bus(address ? dbus_connection_open_private(address->c_str(), &failure.error)
                  : dbus_bus_get_private(DBUS_BUS_SYSTEM, &failure.error));
  if (!bus) return nullptr;
  // libdbus ends the whole process when a bus connection it made drops, unless told not to.
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
  if (address && !dbus_bus_register(bus.get(), &failure.error)) return nullptr;
  return bus;
}

// The daemon answers under its new name and, in older releases (Debian 12), only under
// the old one.
struct ProfilesService {
  const char* name;
  const char* path;
};
constexpr ProfilesService kProfilesServices[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};
// A tick must not wait long on a bus that hangs.
constexpr int kBusTimeoutMs = 500;

// The daemon's saved state: a key file whose [State] group holds "Profile=<name>".
std::optional<std::string> savedDaemonProfile(const fs::path& stateFile) {
  auto text = readAttribute(stateFile);
  if (!text) return std::nullopt;
  bool inState = false;
  for (const auto& raw : text::splitLines(*text)) {
    std::string line = text::trimWhitespace(raw);
    if (text::startsWith(line, "[")) {
      inState = line == "[State]";
    } else if (inState && text::startsWith(line, "Profile=")) {
      return text::trimWhitespace(line.substr(8));
    }
  }
  return std::nullopt;
}

}  // namespace

SysfsPowerReader::ZoneScan SysfsPowerReader::scanZones() const {
  ZoneScan scan;
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "sys/class/thermal", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!numberBetween(it->path().filename().string(), "thermal_zone", "")) continue;
    auto zone = readZone(it->path());
    if (zone.state == Zone::State::read) scan.readable.push_back(std::move(zone.reading));
    if (zone.state == Zone::State::unreadable) ++scan.unreadable;
  }
  return scan;
}

std::vector<ThermalZoneReading> SysfsPowerReader::thermalZones() const {
  return scanZones().readable;
}

ThermalLevel SysfsPowerReader::thermal() const {
  const ZoneScan scan = scanZones();
  const ThermalLevel level = thermalLevel(scan.readable);
  return scan.unreadable > 0 ? std::max(level, ThermalLevel::serious) : level;
}

bool SysfsPowerReader::powerProfilesDaemonRunning() const {
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "proc", ec), end; !ec && it != end; it.increment(ec)) {
    if (!numberBetween(it->path().filename().string(), "", "")) continue;
    // The kernel cuts process names to 15 bytes: "power-profiles-daemon" reads so.
    auto name = readAttribute(it->path() / "comm");
    if (name && text::startsWith(*name, "power-profiles-")) return true;
  }
  return false;
}

std::optional<std::string> SysfsPowerReader::activeProfileOnTheBus() const {
  const Bus bus = openBus(busAddress_);
  if (!bus) return std::nullopt;
  for (const auto& service : kProfilesServices) {
    const Message call(dbus_message_new_method_call(service.name, service.path,
                                                    "org.freedesktop.DBus.Properties", "Get"));
    if (!call) return std::nullopt;
    dbus_message_set_auto_start(call.get(), FALSE);
    const char* interface = service.name;
    const char* property = "ActiveProfile";
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                  &property, DBUS_TYPE_INVALID)) {
      return std::nullopt;
    }
    ErrorOwner error;
    const Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(),
                                                                  kBusTimeoutMs, &error.error));
    if (!reply) continue;
    // A reply of another shape than one variant is no answer from this name.
    DBusMessageIter args, value;
    if (!dbus_message_iter_init(reply.get(), &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT ||
        dbus_message_iter_has_next(&args)) {
      continue;
    }
    dbus_message_iter_recurse(&args, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) return "";
    const char* profile = nullptr;
    dbus_message_iter_get_basic(&value, &profile);
    return std::string(profile != nullptr ? profile : "");
  }
  return "";  // the bus answered; no daemon on it
}

bool SysfsPowerReader::lowPower() const {
  if (readAttribute(root_ / "sys/firmware/acpi/platform_profile") == "low-power") return true;
  // The daemon's live profile; its saved state file lags behind a change until the
  // daemon writes it, and outlives the daemon.
  if (auto active = activeProfileOnTheBus()) return *active == "power-saver";
  // No bus to ask: the saved profile, believed only while the daemon runs.
  return savedDaemonProfile(root_ / "var/lib/power-profiles-daemon/state.ini") == "power-saver" &&
         powerProfilesDaemonRunning();
}

PowerSnapshot SysfsPowerReader::snapshot() const { return PowerSnapshot{thermal(), lowPower()}; }

}  // namespace lumo
