#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "kit/base/FileStamp.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// One verdict of the operator on a commitment, keyed by its commitment key.
struct CommitmentResolution {
  enum class Status { done, dismissed, snoozed };

  std::string key;
  Status status = Status::done;
  std::optional<std::string> until;  // for a snooze: the day ("yyyy-MM-dd") it shows again
  std::string at;                    // when the verdict was given, as the caller supplied it

  bool operator==(const CommitmentResolution&) const = default;
};

std::string toString(CommitmentResolution::Status status);
// Exactly "done", "dismissed" or "snoozed"; nullopt otherwise.
std::optional<CommitmentResolution::Status> parseResolutionStatus(std::string_view text);

void to_json(Json& j, const CommitmentResolution& r);
// Strict: throws for a missing key or at, an unknown status or a mistyped until.
void from_json(const Json& j, CommitmentResolution& r);

// The ledger file's bytes as records, decoded straight from the bytes with from_json's
// rules: nullopt when they do not decode, one record is refused or there are more than
// kMaxListRecords (the ledger then reads record by record). The day card reads the ledger
// at every summon; the document path (LedgerFile::decodeAsDocument) is the reference it
// must equal where it decodes.
std::optional<std::vector<CommitmentResolution>> decodeResolutionList(std::string_view bytes);

// Pure operations on lists of verdicts.
struct Resolutions {
  // "<space>|<description>", both verbatim: no trimming, folding or escaping.
  static std::string key(std::string_view space, std::string_view description);
  // The latest verdict of each key, in the order of each key's last occurrence.
  static std::vector<CommitmentResolution> compact(std::vector<CommitmentResolution> list);
  // The latest verdict of `key` in list order decides: done and dismissed hide; a snooze
  // hides while `today` sorts before its until day; a snooze without until never hides.
  static bool isHidden(const std::vector<CommitmentResolution>& list, std::string_view key,
                       std::string_view today);
};

// The latest verdict of each key of a list, for asking about many commitments: one pass
// over the list, then one lookup per question, answering as Resolutions::isHidden does.
// Holds views into `list`, which must outlive it unchanged.
class ResolutionIndex {
 public:
  explicit ResolutionIndex(const std::vector<CommitmentResolution>& list);

  // The key's latest verdict (equivalent spellings are one key); null when it has none.
  const CommitmentResolution* latest(std::string_view key) const;
  bool isHidden(std::string_view key, std::string_view today) const;

 private:
  // Open addressing in one flat table rather than a node per key: a ledger of a hundred
  // thousand verdicts is indexed at every summon.
  struct Slot {
    std::uint32_t hash = 0;          // the key's hash, low bits: most misses end here
    std::uint32_t entry = kNoEntry;  // into entries_
  };
  static constexpr std::uint32_t kNoEntry = UINT32_MAX;
  // The key's slot, or the empty one where it would go.
  std::size_t slotOf(std::string_view spelling, std::size_t hash) const;

  // Canonical forms of the non-ASCII keys (an ASCII key is its own); reserved once, so
  // the views into it stay put.
  std::vector<std::string> canonical_;
  std::vector<std::pair<std::string_view, const CommitmentResolution*>> entries_;
  std::vector<Slot> slots_;  // a power of two, at most half full
};

// Where a reader of the ledger got to, so its next read decodes only the verdicts appended
// since (ResolutionLedger::follow). A default place has read nothing.
struct LedgerPlace {
  bool read = false;
  std::optional<FileStamp> stamp;  // the version read; none when there was no file
  std::uint64_t end = 0;           // just past the last record read; 0: no append follows it
  std::size_t digest = 0;          // of the bytes before `end` (at most kDigestBytes)
  std::size_t records = 0;         // how many records the reader holds
  static constexpr std::uint64_t kDigestBytes = 4096;
  bool operator==(const LedgerPlace&) const = default;
};

// What a follow found: nothing new, the verdicts appended since the place, or every verdict
// (another version of the file: a compaction, an undo, a removal, a replacement).
struct LedgerFollow {
  enum class Kind { unchanged, appended, whole };
  Kind kind = Kind::unchanged;
  std::vector<CommitmentResolution> records;
  LedgerPlace place;  // to keep for the next follow
};

// agent/commitment-resolutions.json: what the operator settled (done, dismissed, snoozed
// until a day). Changes happen under the file's lock; nothing throws. A verdict is appended
// in place (the file stays the array a whole write gives, byte for byte), so readers decode
// only what was added; the other changes rewrite the file atomically. Past 500 records a
// write compacts the list to one record per key once at least half of them are stale (or
// the list would outgrow what a read takes): amortized, a verdict costs one record.
class ResolutionLedger {
 public:
  explicit ResolutionLedger(const Workspace& workspace);

  const std::filesystem::path& url() const { return url_; }

  void resolve(const std::string& space, const std::string& description,
               CommitmentResolution::Status status, const std::optional<std::string>& until,
               const std::string& at) const;
  std::vector<CommitmentResolution> all() const;
  // The ledger as read from `place`: unchanged (the same stamp), the records appended since
  // (the same file, longer, the bytes before its end as they were: only the new bytes are
  // decoded), or a whole read (records as all() gives them). A record still being written
  // (a cut tail) is never taken: the follow answers unchanged and keeps the old place.
  LedgerFollow follow(const LedgerPlace& place) const;
  // Bytes follow() handed to the decoder in this process so far (the count seam).
  static std::uint64_t followedBytes();
  // Reads the ledger once per call; callers asking about many commitments read all()
  // once and ask a ResolutionIndex of it.
  bool isHidden(const std::string& space, const std::string& description,
                const std::string& today) const;
  // Removes the key's latest record, so its previous verdict decides again. Always
  // rewrites the file (creating "[]" when it was missing).
  void undoLast(const std::string& key) const;

  // Each returns how many records it changed and writes only when that is not zero.
  int remove(const std::string& space) const;
  int rekey(const std::string& fromSpace, const std::string& toSpace) const;
  int migrate(const std::string& description, const std::string& fromSpace,
              const std::string& toSpace) const;
  int rekeyDescription(const std::string& space, const std::string& from,
                       const std::string& to) const;

  static constexpr int compactionThreshold = 500;
  // Whether a list of `records` holding `keys` distinct keys is compacted before a write.
  static bool compacts(std::size_t records, std::size_t keys);

 private:
  std::filesystem::path url_;
};

// A reader's follow of the ledger from one read to the next: its place, and the file's
// version as last seen (with its bytes' digest while the stamp is loose), so an edit that
// keeps the stamp (the same size within one tick) is read whole rather than missed.
class LedgerFollower {
 public:
  // The ledger's version now, as it compares with the one last seen.
  FileVersion now(const ResolutionLedger& ledger) const;
  // What changed since the last follow (ResolutionLedger::follow); `version` is the
  // ledger's version taken before (now()), so a write after it shows next time.
  LedgerFollow follow(const ResolutionLedger& ledger, const FileVersion& version);
  LedgerFollow follow(const ResolutionLedger& ledger) { return follow(ledger, now(ledger)); }
  // The version last followed; a default one before the first follow.
  const FileVersion& version() const { return version_; }

 private:
  LedgerPlace place_;
  bool seen_ = false;
  FileVersion version_;
};

}  // namespace lumo
