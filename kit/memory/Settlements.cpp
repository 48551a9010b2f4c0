/*
 * Answers whether a commitment is settled, from the verdicts in the resolution ledger and the
 * day's snoozes. Ledger records become a table of two sorted runs: a shared bulk that is replaced,
 * not edited, and a small overlay that takes appended verdicts and is folded into a new bulk once
 * it outgrows its limit. Lookups read the overlay first, so the newest verdict wins. The process
 * keeps tables for a few workspaces behind one lock, brings the wanted one up to date on each
 * read, and hands out copies that share the bulk, so an answer already given stays fixed.
 */
#include "kit/memory/Settlements.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <mutex>

#include "kit/base/Crypto.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// "yyyy-MM-dd" as the number yyyymmdd; 0 for anything else, which is kept as text.
std::uint32_t dayNumber(std::string_view day) {
  // Only the shape is checked, not the calendar: "2025-03-09" gives 20250309 and "2025-13-40"
  // gives 20251340, and dayText turns both back into the same text. "0000-00-00" gives 0 and is
  // therefore kept as text.
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return 0;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < day.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (!digit(day[i])) return 0;
    n = n * 10 + static_cast<std::uint32_t>(day[i] - '0');
  }
  return n;
}

// The day a number stands for, as it was written (the form dayNumber takes).
std::string dayText(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", n / 10000, n / 100 % 100, n % 100);
  return text;
}

// A key's canonical form: the key itself when ASCII (nearly all), else made into `made`.
std::string_view canonicalView(std::string_view key, std::string& made) {
  // The result views either `key` or `made`, so both must outlive it.
  if (text::isAscii(key)) return key;
  made = LedgerText::canonical(key);
  return made;
}

// Without a '|' the whole text is hashed, so "acme|call Bob" and a bare "acme" fall in the same
// segment.
std::uint32_t segmentOf(std::string_view canonicalKey) {
  return static_cast<std::uint32_t>(
      std::hash<std::string_view>{}(canonicalKey.substr(0, canonicalKey.find('|'))));
}

// Null selects std::hash. Entries store their hash and are sorted by it, so a table built under
// one hash cannot be searched under another.
std::atomic<LatestVerdictTable::Hash> standInHash{nullptr};

}  // namespace

std::uint64_t LatestVerdictTable::textHash(std::string_view text) {
  if (const auto hash = standInHash.load(std::memory_order_relaxed)) return hash(text);
  return std::hash<std::string_view>{}(text);
}

std::uint32_t LatestVerdictTable::hashOf(std::string_view canonicalKey) {
  return static_cast<std::uint32_t>(textHash(canonicalKey));
}

LatestVerdictTable::Hash LatestVerdictTable::exchangeTextHash(Hash hash) {
  return standInHash.exchange(hash);
}

std::uint32_t LatestVerdictTable::segmentHash(std::string_view keyOrSpace) {
  std::string made;
  return segmentOf(canonicalView(keyOrSpace, made));
}

// Cuts at the first bar: "acme|a|b" has the space "acme" and the rest "a|b". The parts are views
// into canonicalKey, which must outlive the Key.
LatestVerdictTable::Key LatestVerdictTable::Key::split(std::string_view canonicalKey) {
  const auto bar = canonicalKey.find('|');
  if (bar == std::string_view::npos) return {{}, canonicalKey, false, false};
  return {canonicalKey.substr(0, bar), canonicalKey.substr(bar + 1), true, false};
}

// A text longer than kHeldText is represented by the first kDigestBytes bytes of its SHA-256,
// which bounds what a run stores for it. The result may view `held`, so `held` must stay alive and
// unchanged while it is used.
std::string_view LatestVerdictTable::heldText(std::string_view rest, std::string& held,
                                              bool& digest) {
  digest = rest.size() > kHeldText;
  if (!digest) return rest;
  const auto sha = crypto::sha256(rest);
  held.assign(sha.begin(), sha.begin() + kDigestBytes);
  return held;
}

LatestVerdictTable::Key LatestVerdictTable::Key::of(std::string_view canonicalKey,
                                                    std::string& held) {
  Key key = split(canonicalKey);
  // A key with no space stays whole: its text is its segment (compare).
  if (key.bar) key.rest = heldText(key.rest, held, key.digest);
  return key;
}

namespace {

// Reads seven bits a byte, lowest first, up to a byte whose top bit is clear: 0xAC 0x02 gives 0x2C
// + (2 << 7) = 300. `at` must stand at a number made by writeNumber and is left just past it.
std::uint32_t readNumber(std::string_view bytes, std::size_t& at) {
  std::uint32_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    n |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return n;
  }
}

std::size_t numberBytes(std::size_t n) {
  std::size_t bytes = 1;
  while (n >>= 7) ++bytes;
  return bytes;
}

// A run's length field: twice the rest's length, plus one where the rest is a digest.
template <class Key>
std::size_t lengthField(const Key& key) {
  return key.rest.size() * 2 + (key.digest ? 1 : 0);
}

void writeNumber(std::string& bytes, std::size_t n) {
  do {
    const auto low = static_cast<unsigned char>(n & 0x7f);
    n >>= 7;
    bytes.push_back(static_cast<char>(n ? low | 0x80 : low));
  } while (n);
}

}  // namespace

LatestVerdictTable::Key LatestVerdictTable::Run::key(const Entry& entry) const {
  std::size_t at = entry.text;
  // Space numbers start at 1, leaving 0 for a key without a bar. A length field of 40 means 20
  // bytes of text as written, 41 a 20-byte digest. The Key views this run's bytes and spaces, so
  // adding to the run can invalidate it.
  const std::uint32_t space = readNumber(bytes, at);
  const std::uint32_t length = readNumber(bytes, at);
  const std::string_view rest = std::string_view(bytes).substr(at, length >> 1);
  if (space == 0) return {{}, rest, false, false};
  return {spaces[space - 1], rest, true, (length & 1) != 0};
}

// Appends space number, length field and rest, and returns the offset where they start. Spaces are
// numbered in order of first use, found through `numbers` when given and by scanning `spaces`
// otherwise. A map passed in must have been filled by this run alone, since its numbers index
// `spaces`.
std::uint32_t LatestVerdictTable::Run::add(const Key& key, Numbers* numbers) {
  const std::size_t at = bytes.size();
  // Offsets are 32 bits: keys past 4 GiB are refused whole rather than misread.
  if (at + key.rest.size() + 10 > UINT32_MAX) throw Error("verdict table: keys past 4 GiB");
  std::uint32_t space = 0;
  if (key.bar) {
    if (numbers) {
      const auto [it, added] = numbers->try_emplace(std::string(key.space),
                                                    static_cast<std::uint32_t>(spaces.size() + 1));
      if (added) spaces.emplace_back(key.space);
      space = it->second;
    } else {
      const auto it = std::find(spaces.begin(), spaces.end(), key.space);
      // Computed before emplace_back, which can invalidate `it`; for a new space the distance is
      // spaces.size(), which gives the next free number.
      space = static_cast<std::uint32_t>(it - spaces.begin() + 1);
      if (it == spaces.end()) spaces.emplace_back(key.space);
    }
  }
  writeNumber(bytes, space);
  writeNumber(bytes, lengthField(key));
  bytes.append(key.rest);
  return static_cast<std::uint32_t>(at);
}

// Predicts the bytes add writes for the same key. Keys must come in the order add will see them,
// because a space's number sets its width: with a 20-byte rest, the 127th space costs 1 + 1 + 20 =
// 22 bytes and the 128th 2 + 1 + 20 = 23.
std::size_t LatestVerdictTable::Run::cost(const Key& key, Numbers& numbers) {
  std::uint32_t space = 0;
  if (key.bar) {
    const auto number = static_cast<std::uint32_t>(numbers.size() + 1);
    space = numbers.try_emplace(std::string(key.space), number).first->second;
  }
  return numberBytes(space) + numberBytes(lengthField(key)) + key.rest.size();
}

namespace {

// The order of every run: by hash, then by key (read only where the hashes are one).
template <class Run, class Entry>
bool ordered(const Run& ra, const Entry& a, const Run& rb, const Entry& b) {
  if (a.hash != b.hash) return a.hash < b.hash;
  return ra.key(a) < rb.key(b);
}

template <class Run, class Key>
std::size_t lowerBoundIn(const Run& run, std::uint32_t hash, const Key& key) {
  const auto at = std::lower_bound(run.entries.begin(), run.entries.end(), hash,
                                   [&](const auto& e, std::uint32_t h) {
                                     if (e.hash != h) return e.hash < h;
                                     return run.key(e) < key;
                                   });
  return static_cast<std::size_t>(at - run.entries.begin());
}

}  // namespace

const LatestVerdictTable::Entry* LatestVerdictTable::Run::find(std::uint32_t hash,
                                                               const Key& key) const {
  const std::size_t at = lowerBoundIn(*this, hash, key);
  // The lower bound may be the end or another key's entry, and different keys can share a 32-bit
  // hash, so both hash and key are checked.
  if (at == entries.size() || entries[at].hash != hash || this->key(entries[at]) != key)
    return nullptr;
  return &entries[at];
}

std::vector<LatestVerdictTable::Entry>::iterator LatestVerdictTable::Run::lowerBound(
    std::uint32_t hash, const Key& key) {
  return entries.begin() + static_cast<std::ptrdiff_t>(lowerBoundIn(*this, hash, key));
}

// Packs a verdict into one number: kHides for done or dismissed, kNever for a snooze without a
// day, yyyymmdd for a plain day, and otherwise kOdd with an index into odd_.
std::uint32_t LatestVerdictTable::stateOf(const CommitmentResolution& record) {
  switch (record.status) {
    case CommitmentResolution::Status::done:
    case CommitmentResolution::Status::dismissed:
      return kHides;
    case CommitmentResolution::Status::snoozed:
      break;
  }
  if (!record.until) return kNever;
  if (const auto n = dayNumber(*record.until); n > 0) return n;
  const std::vector<std::string> none;
  const auto& odd = odd_ ? *odd_ : none;
  auto at = std::find(odd.begin(), odd.end(), *record.until);
  if (at != odd.end()) return kOdd | static_cast<std::uint32_t>(at - odd.begin());
  // The list is copied and grown rather than edited, since copies of the table may share it. Texts
  // are only added at the end, so indexes already stored in entries keep their meaning.
  auto grown = std::make_shared<std::vector<std::string>>(odd);
  grown->push_back(*record.until);
  odd_ = std::move(grown);
  return kOdd | static_cast<std::uint32_t>(odd_->size() - 1);
}

LatestVerdictTable::LatestVerdictTable(const std::vector<CommitmentResolution>& list) {
  // Every record by its key's hash, its text read where it lies: the list's own key, or the
  // canonical form made for a key that is not ASCII (kMade | an index into `made`).
  // A key held as its digest has it made once, in `digests` (kWhole: a key held as written).
  struct Record {
    std::uint32_t hash;
    std::uint32_t at;
    std::uint32_t state;
    std::uint32_t digest;
  };
  constexpr std::uint32_t kMade = 0x80000000u, kWhole = UINT32_MAX;
  if (list.size() >= kMade) throw Error("verdict table: too many verdicts");
  std::vector<std::string> made;
  std::string digests, held;
  std::vector<Record> records;
  records.reserve(list.size());
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    const std::string& key = list[i].key;
    std::uint32_t at = i;
    if (!text::isAscii(key)) {
      at = kMade | static_cast<std::uint32_t>(made.size());
      made.push_back(LedgerText::canonical(key));
    }
    const std::string_view text = at & kMade ? std::string_view(made.back()) : key;
    std::uint32_t digest = kWhole;
    if (Key::of(text, held).digest) {
      digest = static_cast<std::uint32_t>(digests.size() / kDigestBytes);
      digests += held;
    }
    records.push_back({hashOf(text), at, stateOf(list[i]), digest});
  }
  // Rebuilds the key from indexes each time, as views taken in the loop above could dangle once
  // `made` or `digests` grew. The stored digests also spare the sort from hashing long texts
  // again.
  const auto keyOf = [&](const Record& r) {
    Key key = Key::split(r.at & kMade ? std::string_view(made[r.at & ~kMade])
                                      : std::string_view(list[r.at].key));
    if (r.digest != kWhole) {
      key.rest = std::string_view(digests).substr(r.digest * kDigestBytes, kDigestBytes);
      key.digest = true;
    }
    return key;
  };
  const auto before = [&](const Record& a, const Record& b) {
    return a.hash != b.hash ? a.hash < b.hash : keyOf(a) < keyOf(b);
  };
  // The last of each key decides, as in list order.
  std::stable_sort(records.begin(), records.end(), before);
  // The bytes are counted exactly before they are written: a reserve that fell short (a
  // space numbered past 127 takes two bytes) doubled the buffer and the trim copied it,
  // both while the decoded ledger was still held.
  std::size_t kept = 0, bytes = 0;
  Run::Numbers counted;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // In sorted order, a record that is not before its successor has the same key. All but the
    // last of equal keys are skipped, so done followed by snoozed leaves the snooze.
    if (i + 1 < records.size() && !before(records[i], records[i + 1])) continue;
    // Nothing lies beneath the bulk for kNever to mask, so such a key needs no entry.
    if (records[i].state == kNever) continue;
    bytes += Run::cost(keyOf(records[i]), counted);
    records[kept++] = records[i];
  }
  auto latest = std::make_shared<Run>();
  latest->entries.reserve(kept);
  latest->bytes.reserve(bytes);
  latest->spaces.reserve(counted.size());
  counted.clear();
  Run::Numbers numbers;
  for (std::size_t i = 0; i < kept; ++i)
    latest->entries.push_back(
        {records[i].hash, latest->add(keyOf(records[i]), &numbers), records[i].state});
  bulk_ = std::move(latest);
}

void LatestVerdictTable::append(const std::vector<CommitmentResolution>& records) {
  for (const auto& record : records) {
    std::string made, held;
    const std::string_view key = canonicalView(record.key, made);
    const std::uint32_t hash = hashOf(key);
    // kNever is stored in the overlay too, where it has to mask an older verdict in the bulk.
    const std::uint32_t state = stateOf(record);
    const Key split = Key::of(key, held);
    const auto at = recent_.lowerBound(hash, split);
    if (at != recent_.entries.end() && at->hash == hash && recent_.key(*at) == split) {
      at->state = state;
    } else {
      const std::uint32_t text = recent_.add(split, nullptr);
      // add changes the run's bytes and spaces but not its entries, so `at` is still valid here.
      recent_.entries.insert(at, {hash, text, state});
    }
  }
  if (recent_.entries.size() > kOverlay) fold();
}

// Merges overlay and bulk into a fresh run, walking both in sorted order twice: once to count,
// once to write. If add throws, bulk_ and recent_ are still as they were.
void LatestVerdictTable::fold() {
  const Run none;
  const Run& bulk = bulk_ ? *bulk_ : none;
  // Calls keep(run, entry) for each entry of the merged run, in its order.
  const auto merge = [&bulk, this](const auto& keep) {
    auto b = bulk.entries.begin();
    for (const auto& entry : recent_.entries) {
      for (; b != bulk.entries.end() && ordered(bulk, *b, recent_, entry); ++b) keep(bulk, *b);
      // The loop above stopped at a bulk entry not below the overlay's. If the overlay's is not
      // below it either, the keys are equal and the bulk's older verdict is passed over; should
      // the newer one be kNever, the key then disappears altogether.
      if (b != bulk.entries.end() && !ordered(recent_, entry, bulk, *b)) ++b;  // the same key
      if (entry.state != kNever) keep(recent_, entry);
    }
    for (; b != bulk.entries.end(); ++b) keep(bulk, *b);
  };
  // Counted first, as the whole build counts: the merged run numbers the overlay's spaces
  // anew, and a sum of the two runs' bytes could fall short.
  std::size_t entries = 0, bytes = 0;
  Run::Numbers counted;
  merge([&](const Run& from, const Entry& entry) {
    ++entries;
    bytes += Run::cost(from.key(entry), counted);
  });
  auto merged = std::make_shared<Run>();
  merged->entries.reserve(entries);
  merged->bytes.reserve(bytes);
  merged->spaces.reserve(counted.size());
  counted.clear();
  Run::Numbers numbers;
  merge([&merged, &numbers](const Run& from, const Entry& entry) {
    merged->entries.push_back({entry.hash, merged->add(from.key(entry), &numbers), entry.state});
  });
  // This may free the old run that `bulk` refers to, so nothing may read `bulk` afterwards. Tables
  // copied earlier keep the old run alive for themselves.
  bulk_ = std::move(merged);
  recent_ = Run{};
}

const LatestVerdictTable::Entry* LatestVerdictTable::find(std::string_view canonicalKey) const {
  const std::uint32_t hash = hashOf(canonicalKey);
  std::string held;
  return find(hash, Key::of(canonicalKey, held));
}

const LatestVerdictTable::Entry* LatestVerdictTable::find(std::uint32_t hash,
                                                          const Key& key) const {
  // A kNever in the overlay ends the search with nothing; going on to the bulk would bring back
  // the verdict it replaced.
  if (const Entry* r = recent_.find(hash, key)) return r->state == kNever ? nullptr : r;
  return bulk_ ? bulk_->find(hash, key) : nullptr;
}

// For callers that already hold the key in split form. `hash` must be hashOf the whole canonical
// key, not of its shortened rest, since entries are sorted by the former.
bool LatestVerdictTable::hidesHeld(std::uint32_t hash, std::string_view canonicalSpace,
                                   std::string_view rest, bool digest,
                                   std::string_view today) const {
  return hidden(find(hash, Key{canonicalSpace, rest, true, digest}), today);
}

bool LatestVerdictTable::hidden(const Entry* entry, std::string_view today) const {
  if (entry == nullptr || entry->state == kNever) return false;
  if (entry->state == kHides) return true;
  if (entry->state & kOdd) return today < (*odd_)[entry->state & ~kOdd];
  // Days in this form sort as text, so a snooze until 2025-03-09 still hides on 2025-03-08 but no
  // longer on 2025-03-09.
  return today < dayText(entry->state);
}

bool LatestVerdictTable::hides(std::string_view key, std::string_view today) const {
  std::string made;
  return hidesCanonical(canonicalView(key, made), today);
}

bool LatestVerdictTable::hidesCanonical(std::string_view canonicalKey,
                                        std::string_view today) const {
  return hidden(find(canonicalKey), today);
}

void LatestVerdictTable::compare(
    const LatestVerdictTable& before, const LatestVerdictTable& after, std::string_view today,
    const std::function<void(std::uint32_t segment, bool wasHidden)>& changed) {
  // One walk over the sorted runs, each key once, nothing allocated: the bulks are walked
  // only when they differ (a whole read, a fold); while shared, only the overlays' keys can
  // differ.
  struct Cursor {
    const Run* run = nullptr;
    const Entry* at = nullptr;
    const Entry* end = nullptr;
  };
  const auto cursorOf = [](const Run* run) {
    return run ? Cursor{run, run->entries.data(), run->entries.data() + run->entries.size()}
               : Cursor{};
  };
  // Equal pointers mean the very same run, whose entries can differ in effect only where an
  // overlay covers them.
  const bool shared = before.bulk_ == after.bulk_;
  Cursor runs[4] = {shared ? Cursor{} : cursorOf(before.bulk_.get()), cursorOf(&before.recent_),
                    shared ? Cursor{} : cursorOf(after.bulk_.get()), cursorOf(&after.recent_)};
  const auto inBulk = [](const LatestVerdictTable& table, std::uint32_t hash,
                         const Key& key) -> const Entry* {
    return table.bulk_ ? table.bulk_->find(hash, key) : nullptr;
  };
  for (;;) {
    const Cursor* next = nullptr;
    for (const auto& run : runs)
      if (run.at != run.end && (!next || ordered(*run.run, *run.at, *next->run, *next->at)))
        next = &run;
    if (!next) return;
    const std::uint32_t hash = next->at->hash;
    const Key key = next->run->key(*next->at);
    const Entry* at[4] = {};
    // Every run standing at this key moves on together, so a key held in several runs is judged
    // once.
    for (int i = 0; i < 4; ++i)
      if (runs[i].at != runs[i].end && runs[i].at->hash == hash &&
          runs[i].run->key(*runs[i].at) == key)
        at[i] = runs[i].at++;
    // The overlay's entry decides, kNever included. A shared bulk is not walked, so its entry is
    // looked up instead.
    const Entry* was = at[1] ? at[1] : shared ? inBulk(before, hash, key) : at[0];
    const Entry* is = at[3] ? at[3] : shared ? inBulk(after, hash, key) : at[2];
    // Each table judges its own entry, as the same odd-day index may stand for different texts in
    // the two tables.
    const bool wasHidden = before.hidden(was, today);
    if (wasHidden != after.hidden(is, today))
      changed(segmentOf(key.bar ? key.space : key.rest), wasHidden);
  }
}

// Counts distinct keys with a verdict, whether or not they hide today. With 10 in the bulk and an
// overlay of one new key, one replaced and one kNever over a bulk key, the result is 10 + 1 + 0 -
// 1 = 10.
std::size_t LatestVerdictTable::size() const {
  std::size_t n = bulk_ ? bulk_->entries.size() : 0;
  for (const auto& entry : recent_.entries) {
    const bool inBulk = bulk_ && bulk_->find(entry.hash, recent_.key(entry));
    if (entry.state == kNever) {
      n -= inBulk ? 1 : 0;
    } else {
      n += inBulk ? 0 : 1;
    }
  }
  return n;
}

std::size_t LatestVerdictTable::bytes() const {
  std::size_t n = 0;
  for (const Run* run : {bulk_.get(), &recent_}) {
    if (!run) continue;
    n += run->entries.capacity() * sizeof(Entry) + run->bytes.capacity();
    for (const auto& space : run->spaces)  // short ones are held within the string
      n += sizeof space + (space.capacity() > 15 ? space.capacity() + 1 : 0);
  }
  if (odd_)
    for (const auto& day : *odd_) n += sizeof day + day.capacity();
  return n;
}

struct Settlements::State {
  LatestVerdictTable verdicts;
  std::set<std::string> snoozedToday;
  std::string today;
};

Settlements::Settlements(std::vector<CommitmentResolution> verdicts,
                         std::set<std::string> snoozedToday, std::string today)
    : state_(std::make_shared<const State>(
          State{LatestVerdictTable(verdicts), std::move(snoozedToday), std::move(today)})) {}

namespace {

// A workspace's ledgers as this process last followed them.
struct Kept {
  std::string ledger;  // the verdict ledger's path
  LedgerFollower follower;
  LatestVerdictTable table;
  bool snoozesRead = false;
  FileVersion snoozes;
  std::string snoozedDay;
  std::set<std::string> snoozedToday;
};

// The few workspaces a process reads (tests make many): the ones used last.
constexpr std::size_t kKeptWorkspaces = 4;
// Guards keptLedgers and every Kept in it. A reference from keptFor may be used only while this is
// held, as a later call can evict the entry.
std::mutex keptLock;
std::list<Kept> keptLedgers;

Kept& keptFor(const std::string& ledger) {
  for (auto it = keptLedgers.begin(); it != keptLedgers.end(); ++it) {
    if (it->ledger != ledger) continue;
    // splice relinks the node without copying its tables. The front is the workspace used last, so
    // the one dropped from the back is the one unused for longest.
    keptLedgers.splice(keptLedgers.begin(), keptLedgers, it);
    return keptLedgers.front();
  }
  keptLedgers.emplace_front().ledger = ledger;
  if (keptLedgers.size() > kKeptWorkspaces) keptLedgers.pop_back();
  return keptLedgers.front();
}

// Brings the kept table up to date with the ledger; under keptLock.
void follow(Kept& kept, const ResolutionLedger& ledger) {
  try {
    auto found = kept.follower.follow(ledger);
    switch (found.kind) {
      case LedgerFollow::Kind::unchanged:
        break;
      case LedgerFollow::Kind::appended:
        kept.table.append(found.records);
        break;
      case LedgerFollow::Kind::whole:
        kept.table = LatestVerdictTable(found.records);
        break;
    }
  } catch (const std::exception&) {
    // An unreadable ledger settles nothing; the next call reads it again.
    kept.follower = LedgerFollower{};
    kept.table = LatestVerdictTable{};
  }
}

}  // namespace

Settlements::Followed Settlements::verdictsNow(const Workspace& workspace) {
  const ResolutionLedger ledger(workspace);
  std::lock_guard guard(keptLock);
  Kept& kept = keptFor(ledger.url().string());
  follow(kept, ledger);
  return {kept.table, kept.follower.version()};
}

Settlements Settlements::readNow(const Workspace& workspace, const std::string& today) {
  const ResolutionLedger ledger(workspace);
  const SnoozeLedger snoozeLedger(workspace);
  std::lock_guard guard(keptLock);
  Kept& kept = keptFor(ledger.url().string());
  follow(kept, ledger);
  // The version is taken before the snoozes are read. A write in between then leaves the older
  // version stored, and the next call reads the file again.
  const auto version =
      FileVersion::read(snoozeLedger.url(), kept.snoozesRead ? &kept.snoozes : nullptr);
  if (!kept.snoozesRead || !version.same(kept.snoozes) || kept.snoozedDay != today) {
    // Cleared first, so that a read that throws leaves no snoozes rather than those of another
    // day.
    kept.snoozedToday.clear();
    try {
      kept.snoozedToday = snoozeLedger.snoozedToday(today);
    } catch (const std::exception&) {
    }
    kept.snoozedDay = today;
  }
  kept.snoozesRead = true;
  kept.snoozes = version;
  return Settlements(std::make_shared<const State>(State{kept.table, kept.snoozedToday, today}));
}

bool Settlements::hides(const ResolutionIndex& latest, const std::set<std::string>& snoozedToday,
                        std::string_view key, std::string_view today) {
  if (latest.isHidden(key, today)) return true;
  return snoozedToday.find(std::string(key)) != snoozedToday.end();
}

bool Settlements::isSettled(std::string_view space, std::string_view description) const {
  const std::string key = Resolutions::key(space, description);
  // Either source is enough. The verdict lookup makes the key canonical itself, while the snooze
  // set is searched with the key just as Resolutions::key built it.
  if (state_->verdicts.hides(key, state_->today)) return true;
  return state_->snoozedToday.find(key) != state_->snoozedToday.end();
}

std::vector<StoredCommitment> Settlements::open(std::string_view space,
                                                std::vector<StoredCommitment> commitments) const {
  std::erase_if(commitments,
                [&](const StoredCommitment& c) { return isSettled(space, c.description); });
  return commitments;
}

}  // namespace lumo
