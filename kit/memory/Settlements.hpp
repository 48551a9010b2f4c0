#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/FileStamp.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// Each key's latest verdict, reduced to what hiding asks of it: 12 bytes a key and the key's
// text once (a long one as its digest), where the decoded ledger holds some hundreds. Keys
// are found by a hash of their canonical forms (equivalent spellings are one key, as
// ResolutionIndex counts them) and told apart by that text, so two keys sharing a hash stay
// two keys. A copy is cheap and
// independent: the bulk is shared and never changed once made; the verdicts added since sit
// in a small sorted overlay, folded into a new bulk once it grows.
class LatestVerdictTable {
 public:
  LatestVerdictTable() = default;
  // The table of a whole ledger, records in file order.
  explicit LatestVerdictTable(const std::vector<CommitmentResolution>& list);

  // `records` were appended to the ledger the table was made from: each is its key's
  // latest now.
  void append(const std::vector<CommitmentResolution>& records);

  // As ResolutionIndex::isHidden over the same ledger.
  bool hides(std::string_view key, std::string_view today) const;
  // The same for a key already in its canonical form (LedgerText::canonical), which spares
  // the conversion to callers that keep it.
  bool hidesCanonical(std::string_view canonicalKey, std::string_view today) const;

  // For readers that keep many keys to ask about again (the nudge digest's urgent rows):
  // the hash a key is found by, and the text after its "|" as the table holds it (itself,
  // or past kHeldText bytes its digest: `digest` set, the bytes in `held`). Either is
  // bounded whatever the key's length; hidesHeld asks about a key kept so.
  static std::uint32_t keyHash(std::string_view canonicalKey) { return hashOf(canonicalKey); }
  static std::string_view heldText(std::string_view rest, std::string& held, bool& digest);
  bool hidesHeld(std::uint32_t hash, std::string_view canonicalSpace, std::string_view rest,
                 bool digest, std::string_view today) const;

  // The hash of a key's text as written; keys are found by that of their canonical form.
  static std::uint64_t textHash(std::string_view text);
  // Tests stand in a hash that puts chosen keys on one value; returns the one it replaces
  // (null: the default).
  using Hash = std::uint64_t (*)(std::string_view);
  static Hash exchangeTextHash(Hash hash);
  // The hash of a key's text before its first "|" (canonical), or of a space id's: which
  // spaces a key may belong to, for telling what a change touches.
  static std::uint32_t segmentHash(std::string_view keyOrSpace);

  // Calls `changed(segment, wasHidden)` for each key whose hiding on `today` differs from
  // `before` to `after`.
  static void compare(const LatestVerdictTable& before, const LatestVerdictTable& after,
                      std::string_view today,
                      const std::function<void(std::uint32_t segment, bool wasHidden)>& changed);

  // Keys it holds that may hide (a snooze without a day never does), and the bytes it keeps.
  std::size_t size() const;
  std::size_t bytes() const;

  // Verdicts held in the overlay before they are folded into the bulk.
  static constexpr std::size_t kOverlay = 2048;

 private:
  struct Entry {
    std::uint32_t hash = 0;   // of the canonical key (hashOf)
    std::uint32_t text = 0;   // where the canonical key starts in its run's bytes
    std::uint32_t state = 0;  // kHides, kNever, a day as yyyymmdd, or kOdd | an index into odd_
  };
  // A key as a run holds it: its text before the first "|" (its space, held once a run) and
  // after it. A text after the "|" longer than kHeldText bytes is held as its digest (the
  // first kDigestBytes of its SHA-256): what the table keeps of a key is bounded whatever
  // the descriptions' length, and two texts share a digest with odds of one in 2^128.
  struct Key {
    std::string_view space, rest;
    bool bar = false;     // the key has a "|"
    bool digest = false;  // `rest` is the digest of the text
    // The key of `canonicalKey`; `held` keeps the digest that `rest` may view.
    static Key of(std::string_view canonicalKey, std::string& held);
    // Its space and the text after it as written.
    static Key split(std::string_view canonicalKey);
    auto operator<=>(const Key&) const = default;
  };
  static constexpr std::size_t kHeldText = 32, kDigestBytes = 16;
  // Entries sorted by hash, then key; each key is written once in `bytes`: its space's
  // number (0: none), twice the length of the rest (plus one for a digest) and the rest.
  struct Run {
    std::vector<Entry> entries;
    std::string bytes;
    std::vector<std::string> spaces;
    Key key(const Entry& entry) const;
    // Writes `key` into `bytes`; returns where it starts. `numbers` finds a space's number
    // in a run being made; without it the spaces are searched.
    using Numbers = std::map<std::string, std::uint32_t, std::less<>>;
    std::uint32_t add(const Key& key, Numbers* numbers);
    // The bytes `add` will write for `key` in a run whose spaces `numbers` counts (numbered
    // as `add` numbers them), so a run is reserved exactly before it is written.
    static std::size_t cost(const Key& key, Numbers& numbers);
    const Entry* find(std::uint32_t hash, const Key& key) const;
    std::vector<Entry>::iterator lowerBound(std::uint32_t hash, const Key& key);
  };
  static constexpr std::uint32_t kHides = 0, kNever = UINT32_MAX, kOdd = 0x80000000u;

  // The text's hash cut to 32 bits: the text tells apart the keys that share one.
  static std::uint32_t hashOf(std::string_view canonicalKey);
  std::uint32_t stateOf(const CommitmentResolution& record);
  const Entry* find(std::string_view canonicalKey) const;
  const Entry* find(std::uint32_t hash, const Key& key) const;
  bool hidden(const Entry* entry, std::string_view today) const;
  void fold();

  std::shared_ptr<const Run> bulk_;  // never a kNever
  Run recent_;                       // a kNever hides what bulk_ holds
  // Snooze days not written as yyyy-MM-dd, compared as text (rare; shared once made).
  std::shared_ptr<const std::vector<std::string>> odd_;
};

// What the operator settled, as every surface that lists owed work reads it (the day card,
// the switch card and its whisper, the strip, the briefs): done and dismissed rows are gone,
// a row snoozed until a later day is gone until then, and a row marked "not today" is gone
// for today. A surface reads it at the moment it shows, so a row marked a minute ago never
// shows again; an unreadable ledger settles nothing.
class Settlements {
 public:
  Settlements(std::vector<CommitmentResolution> verdicts, std::set<std::string> snoozedToday,
              std::string today);
  // Both ledgers of the workspace as they are now. The process follows each workspace's
  // ledgers from one call to the next (verdictsNow): at rest a stat of each, after a verdict
  // the appended bytes, a whole read only once the ledger was rewritten. Never throws.
  static Settlements readNow(const Workspace& workspace, const std::string& today);

  // The workspace's verdict ledger as this process last followed it (one table per ledger
  // for every reader), brought up to date, with the version it was read from.
  struct Followed {
    LatestVerdictTable table;
    FileVersion version;
  };
  static Followed verdictsNow(const Workspace& workspace);

  // The one rule, for callers that hold the ledgers already read.
  static bool hides(const ResolutionIndex& latest, const std::set<std::string>& snoozedToday,
                    std::string_view key, std::string_view today);

  bool isSettled(std::string_view space, std::string_view description) const;
  // `commitments` of `space` without the settled ones, in their order.
  std::vector<StoredCommitment> open(std::string_view space,
                                     std::vector<StoredCommitment> commitments) const;

 private:
  struct State;
  explicit Settlements(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

}  // namespace lumo
