#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/calls/CallHistoryReader.hpp"
#include "kit/calls/CallRecord.hpp"

namespace lumo {

class Workspace;
struct CallPrivacyConfig;

// The call history: one JSON file per finished call in <workspace>/agent/calls, named
// "<start with - for :>-<space slug or unresolved>.json", at most `keepCount` files. What
// was said is what the assistant heard: a record is stored sealed with the journal's
// codec (DayJournal::defaultCodec) when it seals; under sealed-only without one it waits in
// memory while the key is awaited (DayJournal::holdWriteForKey) and is not kept when none
// comes. Plain records written earlier still read.
// Every change of this process holds the folder's mutex from its read to its write, so an
// edit never loses to an expiry or a reroute; across processes the last write wins.
class CallHistoryStore final : public CallHistoryReader {
 public:
  static constexpr int keepCount = 50;
  // Bigger files are not call records; they are skipped unread.
  static constexpr std::uintmax_t maxFileBytes = 32u << 20;

  explicit CallHistoryStore(const Workspace& workspace);
  explicit CallHistoryStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }

  // The start stem, "-", the space's slug (cut so the name stays within 255 bytes) or
  // "unresolved", ".json".
  static std::string fileName(std::string_view startedAt,
                              const std::optional<std::string>& spaceID);
  // Whether a start is exactly "yyyy-MM-ddTHH:mm:ssZ", the only form that is stored.
  static bool isStorableStart(std::string_view startedAt);

  // Writes the record under its name, removes the other files of the same start and caps
  // the folder. A start of any other form touches nothing. Never throws.
  void record(const CallRecord& record, int keep = keepCount) const;
  // Newest first (by start text; ties in listing order). Unreadable files are skipped.
  std::vector<CallRecord> list() const override;
  std::optional<CallRecord> record(std::string_view fileName) const;
  bool hasRecord(const std::string& fileName) const override;
  // Replaces the stored draft of the call with that exact start; false when there is no
  // such call or the write failed.
  bool updateDraft(std::string_view startedAt, const std::string& body) const;
  // Removes all but the newest `keep` files by name (none kept for keep <= 0).
  void prune(int keep) const;
  // Strips the transcripts of calls that ended at least the retention days before `now`.
  void pruneExpiredTranscripts(TimePoint now, const CallPrivacyConfig& config) const;

 private:
  bool writeLocked(const CallRecord& record, int keep) const;
  void pruneLocked(int keep) const;
  std::vector<CallRecord> listLocked() const;

  std::filesystem::path dir_;
};

}  // namespace lumo
