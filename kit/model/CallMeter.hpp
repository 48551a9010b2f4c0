#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lumo {

// Counts successful hosted-model calls per UTC day in a small JSON file (day key →
// count, the seven latest days) and answers whether today's count reached the daily cap.
//
// Several meters may run over one file at once (providers working in parallel): every
// recording is a read-modify-write under the file's lock, and every question re-reads
// the file, so no instance loses another's counts.
class CallMeter {
 public:
  enum class BudgetAlertLevel { none = 0, warning = 1, critical = 2, exceeded = 3 };

  struct BudgetAlert {
    BudgetAlertLevel level = BudgetAlertLevel::none;
    std::int64_t count = 0;  // the day's count after recording
    std::int64_t cap = 400;
    bool isNewThreshold = false;  // the level rose with this recording
    bool operator==(const BudgetAlert&) const = default;
  };

  static constexpr std::int64_t dailySoftCap = 400;

  // Loads the counts; a missing, unreadable or malformed file reads as no counts.
  explicit CallMeter(std::filesystem::path url);

  // Adds `units` to the day's count, keeps that day and the latest others up to seven,
  // persists, and returns the day's new count (also when the write failed).
  std::int64_t record(const std::string& day, std::int64_t units = 1);
  std::int64_t todayCount(const std::string& day);
  bool overCap(const std::string& day);
  BudgetAlert recordAndAlert(const std::string& day, std::int64_t units = 1);

  // The same for today's UTC day.
  std::int64_t record();
  std::int64_t todayCount();
  bool overCap();
  BudgetAlert recordAndAlert();

  // The level of any count against any cap: 100 %, 80 %, 50 %.
  static BudgetAlertLevel alertLevel(std::int64_t count, std::int64_t cap);
  // Today's key: "yyyy-MM-dd" in UTC, Gregorian, ASCII digits whatever the locale.
  static std::string todayKey();

  const std::filesystem::path& url() const { return url_; }
  // The counts as last read or written.
  std::map<std::string, std::int64_t> counts() const;

 private:
  struct Change {
    std::int64_t before = 0;
    std::int64_t after = 0;
  };
  Change recordLocked(const std::string& day, std::int64_t units);
  void reloadLocked();
  void persistLocked();

  std::filesystem::path url_;
  mutable std::mutex mutex_;
  std::map<std::string, std::int64_t> counts_;
  bool fileUndecodable_ = false;
};

// "none", "warning (50%)", "critical (80%)", "exceeded (100%)".
std::string description(CallMeter::BudgetAlertLevel level);
// From the raw value 0…3; nullopt otherwise.
std::optional<CallMeter::BudgetAlertLevel> budgetAlertLevelFromRawValue(int raw);

}  // namespace lumo
