#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The kinds the enumeration names. UsageEvent::kind stays free text: features record
// other kinds too ("gate_decision", "gate_bypassed", "scaffold_staged").
enum class UsageEventKind { briefOpen, cardAction, resolve, heroMoment, draftInsert };
std::string toString(UsageEventKind kind);  // "brief_open" … "draft_insert"
std::optional<UsageEventKind> usageEventKindFromRawValue(std::string_view raw);

// One line of the usage ledger: counts, labels and ages, never a draft's or message's text.
struct UsageEvent {
  std::string ts;  // ISO-8601 UTC, "2026-07-05T09:00:00Z"
  std::string kind;
  std::optional<std::string> space;
  std::string detail;  // a short machine-readable label
  std::optional<std::int64_t> evidenceAgeDays;
  std::optional<std::int64_t> editDistance;

  bool operator==(const UsageEvent&) const = default;

  // Compact, keys in field order, absent optionals omitted.
  nlohmann::ordered_json toJson() const;
  // Needs ts, kind and detail as strings; the optional keys may be missing (or null).
  static std::optional<UsageEvent> fromJson(const Json& j);
};

// The append-only JSON Lines record agent/usage-ledger.jsonl of what the assistant did
// for the operator. Recording never throws; reading skips undecodable lines.
class UsageLedger {
 public:
  explicit UsageLedger(const Workspace& workspace);

  // Appends one event under the file's lock and returns it; nullopt (logged) when it could
  // not be written (a full or read-only disk): the event is not on record.
  std::optional<UsageEvent> recordEvent(const std::string& kind,
                                        const std::optional<std::string>& space,
                                        const std::string& detail,
                                        std::optional<std::int64_t> evidenceAgeDays,
                                        std::optional<std::int64_t> editDistance, TimePoint at);
  // A "draft_insert" event: the character counts of draft and typed text and the edit
  // distance between them; the texts themselves are never written.
  std::optional<UsageEvent> recordDraftInsert(const std::optional<std::string>& space,
                                              std::string_view draft, std::string_view inserted,
                                              TimePoint at);

  // The newest kMaxEvents events, oldest first, read line by line back from the end: a
  // line past kMaxLineBytes (no event comes near it) is skipped.
  std::vector<UsageEvent> all() const;
  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
  // Far past a week of use (the export's window), so a ledger grown for years reads in
  // bounded time and memory.
  static constexpr std::size_t kMaxEvents = 100'000;

  const std::filesystem::path& url() const { return url_; }

 private:
  std::filesystem::path url_;
};

struct UsageLedgerExport {
  // Writes "lumo-usage-<now, ':' → '-'>.txt" into `directory`: a summary of the events
  // since `since` (no upper bound) per space and kind, then the raw JSON. Returns the
  // file's location whether or not the write succeeded.
  static std::filesystem::path exportWeek(const UsageLedger& ledger, TimePoint since,
                                          const std::filesystem::path& directory, TimePoint now);
  // The export's text alone.
  static std::string render(const std::vector<UsageEvent>& events);
};

}  // namespace lumo
