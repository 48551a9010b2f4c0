#include "kit/memory/Settlements.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <mutex>

#include "kit/base/Text.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// "yyyy-MM-dd" as the number yyyymmdd; 0 for anything else, which is kept as text.
std::uint32_t dayNumber(std::string_view day) {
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

std::string canonicalOf(std::string_view key) {
  return text::isAscii(key) ? std::string(key) : LedgerText::canonical(key);
}

}  // namespace

namespace {
std::atomic<LatestVerdictTable::Hash> standInHash{nullptr};
}  // namespace

std::uint64_t LatestVerdictTable::textHash(std::string_view text) {
  if (const auto hash = standInHash.load(std::memory_order_relaxed)) return hash(text);
  return std::hash<std::string_view>{}(text);
}

LatestVerdictTable::Hash LatestVerdictTable::exchangeTextHash(Hash hash) {
  return standInHash.exchange(hash);
}

std::uint64_t LatestVerdictTable::keyHash(std::string_view key) {
  if (text::isAscii(key)) return textHash(key);
  return textHash(LedgerText::canonical(key));
}

std::uint32_t LatestVerdictTable::segmentHash(std::string_view keyOrSpace) {
  const std::string canonical = canonicalOf(keyOrSpace);
  const std::string_view text = canonical;
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text.substr(0, text.find('|'))));
}

LatestVerdictTable::Entry LatestVerdictTable::entryOf(const CommitmentResolution& record) {
  Entry entry;
  std::string canonical;  // made only for a key that is not ASCII (its own canonical form)
  const std::string_view key = text::isAscii(record.key) ? std::string_view(record.key)
                                                         : (canonical = canonicalOf(record.key));
  entry.key = textHash(key);
  entry.segment =
      static_cast<std::uint32_t>(std::hash<std::string_view>{}(key.substr(0, key.find('|'))));
  switch (record.status) {
    case CommitmentResolution::Status::done:
    case CommitmentResolution::Status::dismissed:
      entry.state = kHides;
      return entry;
    case CommitmentResolution::Status::snoozed:
      break;
  }
  if (!record.until) {
    entry.state = kNever;
    return entry;
  }
  if (const auto n = dayNumber(*record.until); n > 0) {
    entry.state = n;
    return entry;
  }
  const std::vector<std::string> none;
  const auto& odd = odd_ ? *odd_ : none;
  auto at = std::find(odd.begin(), odd.end(), *record.until);
  if (at == odd.end()) {
    auto grown = std::make_shared<std::vector<std::string>>(odd);
    grown->push_back(*record.until);
    odd_ = std::move(grown);
    entry.state = kOdd | static_cast<std::uint32_t>(odd_->size() - 1);
  } else {
    entry.state = kOdd | static_cast<std::uint32_t>(at - odd.begin());
  }
  return entry;
}

LatestVerdictTable::LatestVerdictTable(const std::vector<CommitmentResolution>& list) {
  std::vector<Entry> entries;
  entries.reserve(list.size());
  for (const auto& record : list) entries.push_back(entryOf(record));
  // The last of each key decides, as in list order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::vector<Entry> latest;
  latest.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
    if (entries[i].state != kNever) latest.push_back(entries[i]);
  }
  latest.shrink_to_fit();
  bulk_ = std::make_shared<const std::vector<Entry>>(std::move(latest));
}

void LatestVerdictTable::append(const std::vector<CommitmentResolution>& records) {
  for (const auto& record : records) {
    const Entry entry = entryOf(record);
    const auto at = std::lower_bound(recent_.begin(), recent_.end(), entry.key,
                                     [](const Entry& e, std::uint64_t key) { return e.key < key; });
    if (at != recent_.end() && at->key == entry.key) {
      *at = entry;
    } else {
      recent_.insert(at, entry);
    }
  }
  if (recent_.size() > kOverlay) fold();
}

void LatestVerdictTable::fold() {
  std::vector<Entry> merged;
  const std::vector<Entry> none;
  const auto& bulk = bulk_ ? *bulk_ : none;
  merged.reserve(bulk.size() + recent_.size());
  auto b = bulk.begin();
  for (const auto& entry : recent_) {
    for (; b != bulk.end() && b->key < entry.key; ++b) merged.push_back(*b);
    if (b != bulk.end() && b->key == entry.key) ++b;
    if (entry.state != kNever) merged.push_back(entry);
  }
  merged.insert(merged.end(), b, bulk.end());
  merged.shrink_to_fit();
  bulk_ = std::make_shared<const std::vector<Entry>>(std::move(merged));
  recent_.clear();
  recent_.shrink_to_fit();
}

const LatestVerdictTable::Entry* LatestVerdictTable::find(std::uint64_t key) const {
  const auto byKey = [](const Entry& e, std::uint64_t k) { return e.key < k; };
  const auto r = std::lower_bound(recent_.begin(), recent_.end(), key, byKey);
  if (r != recent_.end() && r->key == key) return r->state == kNever ? nullptr : &*r;
  if (!bulk_) return nullptr;
  const auto b = std::lower_bound(bulk_->begin(), bulk_->end(), key, byKey);
  return b != bulk_->end() && b->key == key ? &*b : nullptr;
}

bool LatestVerdictTable::hidden(const Entry* entry, std::string_view today) const {
  if (entry == nullptr || entry->state == kNever) return false;
  if (entry->state == kHides) return true;
  if (entry->state & kOdd) return today < (*odd_)[entry->state & ~kOdd];
  return today < dayText(entry->state);
}

bool LatestVerdictTable::hides(std::string_view key, std::string_view today) const {
  return hidesHash(keyHash(key), today);
}

bool LatestVerdictTable::hidesHash(std::uint64_t keyHash, std::string_view today) const {
  return hidden(find(keyHash), today);
}

void LatestVerdictTable::compare(
    const LatestVerdictTable& before, const LatestVerdictTable& after, std::string_view today,
    const std::function<void(std::uint32_t segment, bool wasHidden)>& changed) {
  // One walk over the sorted runs, each key once, nothing allocated: the bulks are walked
  // only when they differ (a whole read, a fold); while shared, only the overlays' keys can
  // differ.
  struct Run {
    const Entry* at = nullptr;
    const Entry* end = nullptr;
  };
  const auto runOf = [](const std::vector<Entry>* entries) {
    return entries ? Run{entries->data(), entries->data() + entries->size()} : Run{};
  };
  const bool shared = before.bulk_ == after.bulk_;
  Run runs[4] = {shared ? Run{} : runOf(before.bulk_.get()), runOf(&before.recent_),
                 shared ? Run{} : runOf(after.bulk_.get()), runOf(&after.recent_)};
  const auto inBulk = [](const LatestVerdictTable& table, std::uint64_t key) -> const Entry* {
    if (!table.bulk_) return nullptr;
    const auto it = std::lower_bound(table.bulk_->begin(), table.bulk_->end(), key,
                                     [](const Entry& e, std::uint64_t k) { return e.key < k; });
    return it != table.bulk_->end() && it->key == key ? &*it : nullptr;
  };
  for (;;) {
    const Entry* next = nullptr;
    for (const auto& run : runs)
      if (run.at != run.end && (!next || run.at->key < next->key)) next = run.at;
    if (!next) return;
    const std::uint64_t key = next->key;
    const Entry* at[4] = {};
    for (int i = 0; i < 4; ++i)
      if (runs[i].at != runs[i].end && runs[i].at->key == key) at[i] = runs[i].at++;
    const Entry* was = at[1] ? at[1] : shared ? inBulk(before, key) : at[0];
    const Entry* is = at[3] ? at[3] : shared ? inBulk(after, key) : at[2];
    const bool wasHidden = before.hidden(was, today);
    if (wasHidden != after.hidden(is, today)) changed(was ? was->segment : is->segment, wasHidden);
  }
}

std::size_t LatestVerdictTable::size() const {
  std::size_t n = bulk_ ? bulk_->size() : 0;
  for (const auto& entry : recent_) {
    const bool inBulk =
        bulk_ && std::binary_search(bulk_->begin(), bulk_->end(), entry,
                                    [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (entry.state == kNever) {
      n -= inBulk ? 1 : 0;
    } else {
      n += inBulk ? 0 : 1;
    }
  }
  return n;
}

std::size_t LatestVerdictTable::bytes() const {
  std::size_t n = (bulk_ ? bulk_->capacity() : 0) * sizeof(Entry);
  n += recent_.capacity() * sizeof(Entry);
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
std::mutex keptLock;
std::list<Kept> keptLedgers;

Kept& keptFor(const std::string& ledger) {
  for (auto it = keptLedgers.begin(); it != keptLedgers.end(); ++it) {
    if (it->ledger != ledger) continue;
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
  const auto version =
      FileVersion::read(snoozeLedger.url(), kept.snoozesRead ? &kept.snoozes : nullptr);
  if (!kept.snoozesRead || !version.same(kept.snoozes) || kept.snoozedDay != today) {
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
