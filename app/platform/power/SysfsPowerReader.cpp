#include "app/platform/power/SysfsPowerReader.hpp"

#include <fcntl.h>
#include <unistd.h>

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

std::optional<ThermalZoneReading> readZone(const fs::path& zone) {
  if (readAttribute(zone / "mode") == "disabled") return std::nullopt;
  auto temperature = readInteger(zone / "temp");
  if (!temperature) return std::nullopt;
  ThermalZoneReading reading{*temperature, {}};
  std::error_code ec;
  for (fs::directory_iterator it(zone, ec), end; !ec && it != end; it.increment(ec)) {
    auto n = numberBetween(it->path().filename().string(), "trip_point_", "_type");
    if (!n) continue;
    auto type = readAttribute(it->path());
    auto tripTemperature = readInteger(zone / ("trip_point_" + *n + "_temp"));
    if (type && tripTemperature) reading.trips.push_back({*type, *tripTemperature});
  }
  return reading;
}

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

std::vector<ThermalZoneReading> SysfsPowerReader::thermalZones() const {
  std::vector<ThermalZoneReading> zones;
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "sys/class/thermal", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!numberBetween(it->path().filename().string(), "thermal_zone", "")) continue;
    if (auto zone = readZone(it->path())) zones.push_back(std::move(*zone));
  }
  return zones;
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

bool SysfsPowerReader::lowPower() const {
  if (readAttribute(root_ / "sys/firmware/acpi/platform_profile") == "low-power") return true;
  // The saved profile outlives the daemon; believe it only while the daemon runs.
  return savedDaemonProfile(root_ / "var/lib/power-profiles-daemon/state.ini") == "power-saver" &&
         powerProfilesDaemonRunning();
}

PowerSnapshot SysfsPowerReader::snapshot() const {
  return PowerSnapshot{thermalLevel(thermalZones()), lowPower()};
}

}  // namespace lumo
