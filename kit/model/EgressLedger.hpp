#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EgressGuard.hpp"

namespace lumo {

// One line of the egress ledger's chain. `hash` covers every other field and the
// previous line's hash, so editing, deleting or reordering a line breaks the chain.
struct EgressLedgerEntry {
  // Computes `hash`; the one way an entry is made outside decoding.
  EgressLedgerEntry(std::string ts, std::optional<std::string> space, std::string policy,
                    std::string model, bool allowed,
                    std::map<std::string, std::int64_t> redactionRulesFired, std::int64_t byteCount,
                    std::string payloadSHA256, std::string prevChainHash);

  std::string ts;  // ISO-8601 UTC, whole seconds, "Z"
  std::optional<std::string> space;
  std::string policy;
  std::string model;
  bool allowed;
  std::map<std::string, std::int64_t> redactionRulesFired;
  std::int64_t byteCount;
  std::string payloadSHA256;  // 64 lower-case hex digits
  std::string prevChainHash;
  std::string hash;

  // SHA-256 (lower-case hex) of the UTF-8 bytes of the nine values joined with "|":
  // ts | space or "" | policy | model | "1"/"0" | "label=count" pairs sorted by label and
  // joined with "," | byteCount | payloadSHA256 | prevChainHash. Nothing is escaped;
  // the hash never depends on the JSON text of the line.
  static std::string computeHash(const std::string& ts, const std::optional<std::string>& space,
                                 const std::string& policy, const std::string& model, bool allowed,
                                 const std::map<std::string, std::int64_t>& redactionRulesFired,
                                 std::int64_t byteCount, const std::string& payloadSHA256,
                                 const std::string& prevChainHash);
  // The joined text `computeHash` digests.
  static std::string hashInput(const std::string& ts, const std::optional<std::string>& space,
                               const std::string& policy, const std::string& model, bool allowed,
                               const std::map<std::string, std::int64_t>& redactionRulesFired,
                               std::int64_t byteCount, const std::string& payloadSHA256,
                               const std::string& prevChainHash);
  std::string recomputedHash() const;

  // One compact JSON line (without its line feed).
  std::string toLine() const;
  // nullopt when the line is not valid UTF-8, not JSON, lacks a key or has a wrong type
  // (`space` may be absent or null).
  static std::optional<EgressLedgerEntry> fromLine(std::string_view line);

  bool operator==(const EgressLedgerEntry&) const = default;

 private:
  // Keeps a decoded line's stored hash as read.
  struct Decoded {};
  EgressLedgerEntry(Decoded, std::string ts, std::optional<std::string> space, std::string policy,
                    std::string model, bool allowed,
                    std::map<std::string, std::int64_t> redactionRulesFired, std::int64_t byteCount,
                    std::string payloadSHA256, std::string prevChainHash, std::string hash);
};

// The answer when a retained payload is asked for.
struct SidecarPresent {
  std::string bytes;
  bool operator==(const SidecarPresent&) const = default;
};
struct SidecarPurged {
  std::string at;  // the whole tombstone text, "payload purged <ISO time>"
  bool operator==(const SidecarPurged&) const = default;
};
struct SidecarNotFound {
  bool operator==(const SidecarNotFound&) const = default;
};
using SidecarPayload = std::variant<SidecarPresent, SidecarPurged, SidecarNotFound>;

// How the inspector reads the ledger.
class EgressLedgerReading {
 public:
  virtual ~EgressLedgerReading() = default;
  virtual std::vector<EgressLedgerEntry> entries() const = 0;
  virtual SidecarPayload payload(const std::string& hash) const = 0;
  // Whether a sealed payload file exists for the hash, opening or not: a payload that is
  // not found but on disk was retained under another key, not never retained.
  virtual bool sidecarOnDisk(const std::string& /*hash*/) const { return false; }
};

// How the inspector checks the chain.
class EgressChainVerifying {
 public:
  virtual ~EgressChainVerifying() = default;
  virtual bool verifyChain() const = 0;
};

// How the forget engine and the inspector drop retained payloads of some spaces.
class EgressSidecarPurging {
 public:
  virtual ~EgressSidecarPurging() = default;
  // Returns how many sidecars were removed; nullopt or an empty set removes nothing.
  virtual int purge(const std::optional<std::set<std::string>>& spaces) = 0;
  // The payloads of attempts made when `inWindow` holds (a forgotten day or hour),
  // whatever their space; how many were removed.
  virtual int purgeMadeIn(const std::function<bool(TimePoint)>&) { return 0; }
  // Sealed payloads still kept that no purge can judge because the chain does not read:
  // they may hold what was forgotten. 0 when the chain reads.
  virtual int keptUnjudged() const { return 0; }
  // Whether this seam reaches retained payloads at all; false for a caller that has none
  // to purge, which then cannot finish a forget of a window or a space whole.
  virtual bool reachesPayloads() const { return true; }
};

// Where a chain check failed: the first bad line (1-based, counting every line of the
// file) and why. When the break follows lines that do not decode (torn or damaged), the
// first of those is named, since that is where the chain was lost.
//
// Undecodable lines at the very end break nothing (the next record chains onto the last
// readable entry), but what they recorded is lost: `unreadableTail` names the first of
// them so the loss stays visible while the chain still verifies.
struct ChainVerification {
  bool ok = true;
  std::optional<std::size_t> firstBadLine;
  std::string reason;
  std::optional<std::size_t> unreadableTail;
};

// The append-only, hash-chained record of every attempt to send bytes off the machine
// (agent/egress-ledger.jsonl), with each allowed payload sealed (AES-GCM) beside it in
// agent/egress-sidecars/<hash>.enc. Every operation reads the files afresh, so appends
// from another process are always seen; a record only skips decoding the chain's last
// line when those bytes are the very line it appended. Reads and sidecar failures are
// swallowed; only `record` throws, when the chain line itself is not written.
class EgressLedger final : public EgressLedgerReading,
                           public EgressChainVerifying,
                           public EgressSidecarPurging {
 public:
  // Creates the sidecar folder (a failure is swallowed). Payloads seal only under a
  // 32-byte key; with another length the chain is still written but no sidecar is.
  EgressLedger(const Workspace& workspace, crypto::Bytes sidecarKey);

  // Appends the attempt under the chain's file lock, chained onto the last readable
  // line (logging once that the undecodable lines after it are lost), and seals an
  // allowed, non-empty payload. A chain line not written (a full disk) throws Error.
  EgressLedgerEntry record(const EgressAttempt& attempt, TimePoint at);

  std::vector<EgressLedgerEntry> entries() const override;
  SidecarPayload payload(const std::string& hash) const override;
  bool sidecarOnDisk(const std::string& hash) const override;
  bool verifyChain() const override;
  ChainVerification verify() const;
  // entries() and verifyChain() from one read of the file, for a view showing both.
  struct Reading {
    std::vector<EgressLedgerEntry> entries;
    bool verified = true;
  };
  Reading readVerified() const;
  // Also removes sealed payloads no readable line names any more (their line was
  // damaged): nothing can show them, and their space can no longer be told. When the
  // chain itself does not read, that sweep is skipped: it would take every space's.
  int purge(const std::optional<std::set<std::string>>& spaces) override;
  int purgeMadeIn(const std::function<bool(TimePoint)>& inWindow) override;
  int keptUnjudged() const override;

  const std::filesystem::path& chainURL() const { return chainURL_; }
  const std::filesystem::path& sidecarsDir() const { return sidecarsDir_; }

  static constexpr std::string_view genesisHash =
      "0000000000000000000000000000000000000000000000000000000000000000";

 private:
  // One non-empty line of the chain file: its 1-based number and its entry, absent when
  // the line does not decode.
  struct ChainLine {
    std::size_t line;
    std::optional<EgressLedgerEntry> entry;
  };
  // With `readable`, whether the chain could be read: false when something other than a
  // readable regular file sits at its path (a folder, a file over the read cap).
  std::vector<ChainLine> readLines(bool* readable = nullptr) const;
  // Replaces with a tombstone the sealed payload of every allowed entry `drop` selects;
  // how many went.
  int purgeWhere(const std::function<bool(const EgressLedgerEntry&)>& drop, bool* chainRead);
  static ChainVerification verifyLines(const std::vector<ChainLine>& lines);
  // The hash of the last readable line, how many undecodable lines follow it, and whether
  // the file ends with a line feed (an empty one does).
  struct ChainEnd {
    std::string hash;
    std::size_t unreadableAfter = 0;
    bool endsWithLineFeed = true;
    bool ownLine = false;  // the end is the line this ledger appended last
  };
  // Read from the end of the chain open as `fd`, `size` bytes long.
  ChainEnd chainEnd(int fd, std::uint64_t size) const;
  // The last line this ledger appended and its hash: while the chain still ends with that
  // very line, its hash is the end without decoding the line again. Any other writer's
  // append, a rewrite or a truncation shows in the bytes themselves. Read and written
  // under the chain's lock.
  struct KnownEnd {
    std::string line;
    std::string hash;
  };
  std::optional<KnownEnd> knownEnd_;
  // Appends the entry chained onto the file's end; throws Error. Called under the lock
  // file's lock when `locked`, else it locks the chain file itself.
  EgressLedgerEntry append(const std::optional<std::string>& space, const std::string& policy,
                           const std::string& model, bool allowed,
                           const std::map<std::string, std::int64_t>& rules, std::int64_t byteCount,
                           const std::string& payloadSHA, const std::string& ts, bool locked);
  // Descriptors kept open from one record to the next, each with the file it was opened
  // on: when the path names another file now (removed, replaced), it is opened again.
  struct HeldFile {
    UniqueFd fd;
    std::uint64_t device = 0, inode = 0;
  };
  HeldFile lockFile_;  // "<chain>.lock", flocked for each record as FileLock does
  HeldFile chain_;     // opened O_APPEND; written only under the lock
  // An flock taken on one descriptor does not exclude this process's other threads.
  std::mutex recordMutex_;
  // Takes the lock file's lock on the held descriptor; false when it cannot be opened or
  // locked (a lock problem never blocks a record).
  bool lockForRecord();
  // Called under the chain's lock, which every sidecar write holds.
  void writeSidecar(const std::string& hash, const std::string& payload) const;
  // The hidden temporaries of sidecar writes killed mid-way: sealed payloads nothing reads.
  void removeSidecarLeftovers() const;
  // Set from the first record on, and whenever an append finds the chain ending with a
  // line other than this ledger's own last one (another writer was there, and one killed
  // between its line and its sidecar leaves a temporary); cleared by a sweep, which only a
  // locked record makes.
  bool leftoversDue_ = true;

  std::filesystem::path chainURL_;
  std::filesystem::path sidecarsDir_;
  crypto::Bytes sidecarKey_;
};

}  // namespace lumo
