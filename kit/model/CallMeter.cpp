#include "kit/model/CallMeter.hpp"

#include <cstdint>
#include <system_error>

#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"

namespace lumo {

namespace {

constexpr std::size_t kDaysKept = 7;

// The counts map, or nullopt when the JSON is not an object of integers.
std::optional<std::map<std::string, std::int64_t>> countsFrom(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  std::map<std::string, std::int64_t> counts;
  for (const auto& [day, value] : j.items()) {
    // A count past the signed range is no count a meter wrote; read as one it would wrap
    // negative and lift the cap.
    if (!value.is_number_integer()) return std::nullopt;
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    counts[day] = value.get<std::int64_t>();
  }
  return counts;
}

// Fixed thresholds of the 400 cap.
CallMeter::BudgetAlertLevel levelOf(std::int64_t count) {
  if (count >= 400) return CallMeter::BudgetAlertLevel::exceeded;
  if (count >= 320) return CallMeter::BudgetAlertLevel::critical;
  if (count >= 200) return CallMeter::BudgetAlertLevel::warning;
  return CallMeter::BudgetAlertLevel::none;
}

}  // namespace

CallMeter::CallMeter(std::filesystem::path url) : url_(std::move(url)) {
  std::lock_guard lock(mutex_);
  reloadLocked();
}

void CallMeter::reloadLocked() {
  std::error_code ec;
  if (std::filesystem::symlink_status(url_, ec).type() == std::filesystem::file_type::not_found) {
    // Nothing on disk (never written, or a write failed): keep counting in memory.
    fileUndecodable_ = false;
    return;
  }
  // Only a regular file is read: a FIFO or a device there would block or never end, and
  // reads as undecodable.
  const auto bytes = readFile(url_);
  const auto json = bytes ? parseJson(*bytes) : std::nullopt;
  auto counts = json ? countsFrom(*json) : std::nullopt;
  if (!counts) {
    fileUndecodable_ = true;
    return;
  }
  fileUndecodable_ = false;
  counts_ = std::move(*counts);
}

void CallMeter::persistLocked() {
  try {
    // A file we could not decode is kept aside rather than silently replaced.
    if (fileUndecodable_) setAsideCorrupt(url_, "model");
    fileUndecodable_ = false;
    Json j = Json::object();
    for (const auto& [day, count] : counts_) j[day] = count;
    std::error_code ignored;
    std::filesystem::create_directories(url_.parent_path(), ignored);
    // Under the file lock no other write is live: a temporary here was left by a killed one.
    removeLeftoverTemporaries(url_);
    writeFileAtomically(url_, toCompactJson(j));
  } catch (const std::exception&) {
    // A meter that cannot write keeps counting in memory.
  }
}

CallMeter::Change CallMeter::recordLocked(const std::string& day, std::int64_t units) {
  std::lock_guard lock(mutex_);
  return FileLock::withLock(url_, [&] {
    reloadLocked();
    Change change;
    auto it = counts_.find(day);
    change.before = it == counts_.end() ? 0 : it->second;
    // Saturates: a hand-edited count at the top of the range must not wrap below the cap.
    if (units > 0 && change.before > INT64_MAX - units)
      change.after = INT64_MAX;
    else if (units < 0 && change.before < INT64_MIN - units)
      change.after = INT64_MIN;
    else
      change.after = change.before + units;
    counts_[day] = change.after;
    // Day keys sort as text; the smallest (oldest) go first, but never the day just
    // counted: after the clock was set back it would be the smallest, and dropping it would
    // leave that day's count at zero so the cap never held.
    for (auto oldest = counts_.begin(); counts_.size() > kDaysKept;) {
      if (oldest->first == day) ++oldest;
      oldest = counts_.erase(oldest);
    }
    persistLocked();
    return change;
  });
}

std::int64_t CallMeter::record(const std::string& day, std::int64_t units) {
  return recordLocked(day, units).after;
}

std::int64_t CallMeter::todayCount(const std::string& day) {
  std::lock_guard lock(mutex_);
  reloadLocked();
  auto it = counts_.find(day);
  return it == counts_.end() ? 0 : it->second;
}

bool CallMeter::overCap(const std::string& day) { return todayCount(day) >= dailySoftCap; }

CallMeter::BudgetAlert CallMeter::recordAndAlert(const std::string& day, std::int64_t units) {
  const Change change = recordLocked(day, units);
  BudgetAlert alert;
  alert.level = levelOf(change.after);
  alert.count = change.after;
  alert.cap = dailySoftCap;
  alert.isNewThreshold = levelOf(change.before) < alert.level;
  return alert;
}

std::int64_t CallMeter::record() { return record(todayKey(), 1); }
std::int64_t CallMeter::todayCount() { return todayCount(todayKey()); }
bool CallMeter::overCap() { return overCap(todayKey()); }
CallMeter::BudgetAlert CallMeter::recordAndAlert() { return recordAndAlert(todayKey(), 1); }

CallMeter::BudgetAlertLevel CallMeter::alertLevel(std::int64_t count, std::int64_t cap) {
  if (cap <= 0) return count <= 0 ? BudgetAlertLevel::none : BudgetAlertLevel::exceeded;
  if (count >= cap) return BudgetAlertLevel::exceeded;
  const double c = static_cast<double>(count);
  const double k = static_cast<double>(cap);
  if (c >= 0.8 * k) return BudgetAlertLevel::critical;
  if (c >= 0.5 * k) return BudgetAlertLevel::warning;
  return BudgetAlertLevel::none;
}

std::string CallMeter::todayKey() { return utcDayKey(std::chrono::system_clock::now()); }

std::map<std::string, std::int64_t> CallMeter::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::string description(CallMeter::BudgetAlertLevel level) {
  switch (level) {
    case CallMeter::BudgetAlertLevel::none:
      return "none";
    case CallMeter::BudgetAlertLevel::warning:
      return "warning (50%)";
    case CallMeter::BudgetAlertLevel::critical:
      return "critical (80%)";
    case CallMeter::BudgetAlertLevel::exceeded:
      return "exceeded (100%)";
  }
  return "none";
}

std::optional<CallMeter::BudgetAlertLevel> budgetAlertLevelFromRawValue(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<CallMeter::BudgetAlertLevel>(raw);
}

}  // namespace lumo
