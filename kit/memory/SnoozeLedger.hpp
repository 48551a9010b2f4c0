#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Json.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// A commitment put out of sight for one day.
struct SnoozeEntry {
  std::string key;  // the commitment key "<space>|<description>"
  std::string day;  // "yyyy-MM-dd", compared only for equality

  bool operator==(const SnoozeEntry&) const = default;
};

void to_json(Json& j, const SnoozeEntry& e);
// Strict: throws when key or day is missing or not text.
void from_json(const Json& j, SnoozeEntry& e);

// The file's bytes as marks, decoded straight from the bytes with from_json's rules:
// nullopt when they do not decode, one mark is refused or there are more than
// kMaxListRecords (the ledger then reads record by record). The day card reads the marks
// at every summon; LedgerFile::decodeAsDocument is the reference it must equal where it
// decodes.
std::optional<std::vector<SnoozeEntry>> decodeSnoozeList(std::string_view bytes);

// Pure operations on lists of marks.
struct Snoozes {
  static std::set<std::string> snoozedToday(const std::vector<SnoozeEntry>& list,
                                            std::string_view today);
  static bool isSnoozedToday(const std::vector<SnoozeEntry>& list, std::string_view key,
                             std::string_view today);
  // The marks of `today`, in order.
  static std::vector<SnoozeEntry> prune(const std::vector<SnoozeEntry>& list,
                                        std::string_view today);
};

// agent/snoozed.json: the day card's "not today" marks. Each snooze drops the marks of
// every other day, so the file only ever holds one day's marks. Nothing throws.
class SnoozeLedger {
 public:
  explicit SnoozeLedger(const Workspace& workspace);

  const std::filesystem::path& url() const { return url_; }

  // Marks the commitment for `today` (once) and drops every other day's marks. Always
  // rewrites the file.
  void snooze(const std::string& space, const std::string& description,
              const std::string& today) const;
  // Removes the key's mark for that day. Always rewrites the file.
  void unsnooze(const std::string& key, const std::string& today) const;
  std::set<std::string> snoozedToday(const std::string& today) const;
  std::vector<SnoozeEntry> all() const;

  // Forgetting and merging a space: each returns how many marks it changed and writes
  // only when that is not zero.
  int remove(const std::string& space) const;
  int rekey(const std::string& fromSpace, const std::string& toSpace) const;

 private:
  std::filesystem::path url_;
};

}  // namespace lumo
