#include "kit/ui-models/DayPlanKeeper.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kit/base/FileStamp.hpp"
#include "kit/base/Text.hpp"
#include "kit/briefs/TriagePlan.hpp"
#include "kit/extraction/ProposalReview.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/ui-models/DayCardModel.hpp"
#include "kit/ui-models/KeptStamp.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

using People = std::function<std::vector<std::string>(const std::string&)>;

// Texts and numbers one after the other in one buffer, and read back in the same order.
// A text's length goes first, seven bits a byte (most take one).
class Packer {
 public:
  explicit Packer(std::string& out) : out_(out) {}
  void byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void size(std::size_t n) {
    for (; n >= 0x80; n >>= 7) byte(static_cast<std::uint8_t>(n | 0x80));
    byte(static_cast<std::uint8_t>(n));
  }
  void text(std::string_view t) {
    size(t.size());
    out_.append(t);
  }
  void number(std::int64_t n) { out_.append(reinterpret_cast<const char*>(&n), sizeof n); }

 private:
  std::string& out_;
};

class Unpacker {
 public:
  explicit Unpacker(std::string_view in) : in_(in) {}
  std::uint8_t byte() { return static_cast<std::uint8_t>(in_[at_++]); }
  std::size_t size() {
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      n |= static_cast<std::size_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return n;
    }
  }
  std::string text() {
    const std::size_t n = size();
    std::string t(in_.substr(at_, n));
    at_ += n;
    return t;
  }
  void skipText() { at_ += size(); }
  void skip(std::size_t n) { at_ += n; }
  std::size_t at() const { return at_; }
  void skipNumber() { at_ += sizeof(std::int64_t); }
  std::int64_t number() {
    std::int64_t n = 0;
    std::memcpy(&n, in_.data() + at_, sizeof n);
    at_ += sizeof n;
    return n;
  }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

// Dates and times as the stores and ledgers write them ("yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ssZ",
// from 1970 on) kept as numbers: a third of what their text costs at rest. Only a text that
// reads back exactly as written is kept so; any other stays text.
std::optional<unsigned> digits(std::string_view t, std::size_t at, std::size_t n) {
  unsigned v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(t[i] - '0');
  }
  return v;
}

std::optional<std::uint64_t> dayNumber(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  const auto y = digits(t, 0, 4), m = digits(t, 5, 2), d = digits(t, 8, 2);
  if (!y || !m || !d || *y < 1970) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(*y)),
                                        std::chrono::month(*m), std::chrono::day(*d)};
  if (!day.ok()) return std::nullopt;  // a day the month does not have
  return static_cast<std::uint64_t>(std::chrono::sys_days(day).time_since_epoch().count());
}

std::string dayText(std::uint64_t days) {
  const std::chrono::year_month_day day{
      std::chrono::sys_days(std::chrono::days(static_cast<std::int64_t>(days)))};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return out;
}

std::optional<std::uint64_t> timeNumber(std::string_view t) {
  if (t.size() != 20 || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
    return std::nullopt;
  const auto day = dayNumber(t.substr(0, 10));
  const auto h = digits(t, 11, 2), m = digits(t, 14, 2), sec = digits(t, 17, 2);
  if (!day || !h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
  return *day * 86400 + *h * 3600 + *m * 60 + *sec;
}

std::string timeText(std::uint64_t seconds) {
  const std::uint64_t in = seconds % 86400;
  char out[16];
  std::snprintf(out, sizeof out, "T%02u:%02u:%02uZ", static_cast<unsigned>(in / 3600),
                static_cast<unsigned>(in / 60 % 60), static_cast<unsigned>(in % 60));
  return dayText(seconds / 86400) + out;
}

// Records kept between plans, packed: a 500-record space costs tens of kilobytes rather
// than the few hundred a decoded list holds, and the lists are made again only to compose.
struct Packed {
  std::string bytes;
  std::size_t count = 0;
};

constexpr std::string_view kIOwe = "i_owe", kTheyOwe = "they_owe";

enum RecordField : std::uint8_t {
  kDue = 1,
  kObserved = 2,
  kOriginCall = 4,
  kOriginSegment = 8,
  kTriaged = 16,
  kTriagedTrue = 32,
  kOpenable = 64,
  kTimesAsNumbers = 128,  // its due day and observed time are kept as numbers
};

// Of a space's records, only what the plan reads: their texts and dates, the call they came
// from, whether they were triaged and whether their last place opens.
Packed packRecords(const std::vector<StoredCommitment>& records) {
  Packed packed;
  packed.count = records.size();
  Packer out(packed.bytes);
  for (const auto& r : records) {
    std::uint8_t fields = 0;
    if (r.dueDate) fields |= kDue;
    if (r.observedAt) fields |= kObserved;
    if (r.originCallFile) fields |= kOriginCall;
    if (r.originSegmentIndex) fields |= kOriginSegment;
    if (r.triaged) fields |= *r.triaged ? kTriaged | kTriagedTrue : kTriaged;
    if (r.lastContext && r.lastContext->isActionable()) fields |= kOpenable;
    const auto due = r.dueDate ? dayNumber(*r.dueDate) : std::nullopt;
    const auto observed = r.observedAt ? timeNumber(*r.observedAt) : std::nullopt;
    const bool numbers = bool(due) == bool(r.dueDate) && bool(observed) == bool(r.observedAt);
    if (numbers) fields |= kTimesAsNumbers;
    out.byte(fields);
    out.text(r.description);
    // The two directions the rules know as one byte; any other text as written.
    const std::uint8_t direction = r.direction == kIOwe ? 1 : r.direction == kTheyOwe ? 2 : 0;
    out.byte(direction);
    if (!direction) out.text(r.direction);
    if (numbers) {
      if (due) out.size(*due);
      if (observed) out.size(*observed);
    } else {
      if (r.dueDate) out.text(*r.dueDate);
      if (r.observedAt) out.text(*r.observedAt);
    }
    if (r.originCallFile) out.text(*r.originCallFile);
    if (r.originSegmentIndex) out.number(*r.originSegmentIndex);
  }
  packed.bytes.shrink_to_fit();
  return packed;
}

// Skips one packed record.
void skipRecord(Unpacker& in) {
  const std::uint8_t fields = in.byte();
  in.skipText();
  if (in.byte() == 0) in.skipText();
  for (const auto field : {kDue, kObserved})
    if (fields & field) (fields & kTimesAsNumbers) ? void(in.size()) : in.skipText();
  if (fields & kOriginCall) in.skipText();
  if (fields & kOriginSegment) in.skipNumber();
}

// The records, or only those at `only` (ascending indices): the others are stepped over,
// never made.
std::vector<StoredCommitment> unpackRecords(const Packed& packed,
                                            const std::vector<std::uint32_t>* only = nullptr) {
  std::vector<StoredCommitment> records(only ? only->size() : packed.count);
  Unpacker in(packed.bytes);
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < records.size(); ++i, ++at) {
    if (only)
      for (; at < (*only)[i]; ++at) skipRecord(in);
    auto& r = records[i];
    const std::uint8_t fields = in.byte();
    r.description = in.text();
    switch (in.byte()) {
      case 1:
        r.direction = kIOwe;
        break;
      case 2:
        r.direction = kTheyOwe;
        break;
      default:
        r.direction = in.text();
    }
    const bool numbers = fields & kTimesAsNumbers;
    if (fields & kDue) r.dueDate = numbers ? dayText(in.size()) : in.text();
    if (fields & kObserved) r.observedAt = numbers ? timeText(in.size()) : in.text();
    if (fields & kOriginCall) r.originCallFile = in.text();
    if (fields & kOriginSegment) r.originSegmentIndex = in.number();
    if (fields & kTriaged) r.triaged = (fields & kTriagedTrue) != 0;
    // The plan only asks whether the place opens: a stand-in that does, never written.
    if (fields & kOpenable) r.lastContext = LastContext{.appName = std::string("-")};
  }
  return records;
}

enum ResolutionField : std::uint8_t { kUntil = 1, kAtAsNumbers = 2 };

Packed packResolutions(const std::vector<CommitmentResolution>& list) {
  Packed packed;
  packed.count = list.size();
  Packer out(packed.bytes);
  for (const auto& r : list) {
    const auto at = timeNumber(r.at);
    const auto until = r.until ? dayNumber(*r.until) : std::nullopt;
    const bool numbers = at && bool(until) == bool(r.until);
    out.byte((r.until ? kUntil : 0) | (numbers ? kAtAsNumbers : 0));
    out.byte(static_cast<std::uint8_t>(r.status));
    out.text(r.key);
    if (numbers) {
      out.size(*at);
      if (until) out.size(*until);
    } else {
      out.text(r.at);
      if (r.until) out.text(*r.until);
    }
  }
  packed.bytes.shrink_to_fit();
  return packed;
}

// Steps over one packed verdict: the one place besides packing and unpacking that knows
// its layout, so every reader of the packed ledger (the latest-verdict table, the compare
// after a rewrite) moves through it alike.
void skipResolution(Unpacker& in) {
  const std::uint8_t fields = in.byte();
  in.byte();
  in.skipText();
  const bool numbers = fields & kAtAsNumbers;
  numbers ? void(in.size()) : in.skipText();
  if (fields & kUntil) numbers ? void(in.size()) : in.skipText();
}

// The key of the packed verdict at `at`, as a view into the packed bytes.
std::string_view packedKeyAt(std::string_view bytes, std::size_t at) {
  Unpacker in(bytes.substr(at + 2));
  const std::size_t size = in.size();
  return bytes.substr(at + 2 + in.at(), size);
}

// Each key's latest packed verdict, as views into `packed`, equivalent spellings as one key
// (a key not ASCII is looked up by its canonical form, kept in `canonical`).
std::unordered_map<std::string_view, std::string_view> latestVerdicts(
    const Packed& packed, std::deque<std::string>& canonical) {
  std::unordered_map<std::string_view, std::string_view> latest;
  latest.reserve(packed.count);
  const std::string_view bytes = packed.bytes;
  Unpacker in(bytes);
  for (std::size_t i = 0; i < packed.count; ++i) {
    const std::size_t start = in.at();
    std::string_view key = packedKeyAt(bytes, start);
    skipResolution(in);
    if (!text::isAscii(key)) key = canonical.emplace_back(LedgerText::canonical(key));
    latest[key] = bytes.substr(start, in.at() - start);
  }
  return latest;
}

// The spaces a key may belong to: its text before each "|" (a space id may hold one).
void addSpacesOf(std::string_view key, std::set<std::string>& spaces) {
  for (auto bar = key.find('|'); bar != std::string_view::npos; bar = key.find('|', bar + 1))
    spaces.emplace(key.substr(0, bar));
}

// The spaces whose latest verdict differs between two packed ledgers.
std::set<std::string> spacesWhoseVerdictsChanged(const Packed& before, const Packed& after) {
  std::deque<std::string> canonical;
  const auto was = latestVerdicts(before, canonical), is = latestVerdicts(after, canonical);
  std::set<std::string> spaces;
  const auto add = [&](std::string_view key) { addSpacesOf(key, spaces); };
  for (const auto& [key, record] : is)
    if (const auto it = was.find(key); it == was.end() || it->second != record) add(key);
  for (const auto& entry : was)
    if (!is.count(entry.first)) add(entry.first);
  return spaces;
}

// The packed verdict at `at`.
CommitmentResolution unpackResolutionAt(const Packed& packed, std::uint32_t at) {
  Unpacker in(std::string_view(packed.bytes).substr(at));
  CommitmentResolution r;
  const std::uint8_t fields = in.byte();
  r.status = static_cast<CommitmentResolution::Status>(in.byte());
  r.key = in.text();
  const bool numbers = fields & kAtAsNumbers;
  r.at = numbers ? timeText(in.size()) : in.text();
  if (fields & kUntil) r.until = numbers ? dayText(in.size()) : in.text();
  return r;
}

// Each key's latest verdict in the packed ledger, by its offset there: a flat table of
// offsets (the key's text is read back from the packed bytes), so a plan asks about the
// keys of the rows it composes without making or indexing the whole ledger, and it costs a
// few bytes a key at rest. Equivalent spellings are one key, as ResolutionIndex counts them.
class LatestVerdicts {
 public:
  void clear() {
    slots_.clear();
    used_ = 0;
    canonical_.clear();
  }

  // Indexes the verdicts packed from byte `from` on (all of them, or those just appended).
  void add(const Packed& packed, std::size_t from) {
    const std::string_view bytes = packed.bytes;
    Unpacker in(bytes.substr(from));
    while (from + in.at() < bytes.size()) {
      const auto at = static_cast<std::uint32_t>(from + in.at());
      skipResolution(in);
      const std::string_view key = packedKeyAt(bytes, at);
      if (text::isAscii(key)) {
        put(bytes, key, at);
      } else {
        canonical_[LedgerText::canonical(key)] = at;
      }
    }
  }

  // The offset of the latest verdict of `key` or an equivalent spelling.
  std::optional<std::uint32_t> find(const Packed& packed, std::string_view key) const {
    std::string spelled;
    if (!text::isAscii(key)) key = spelled = LedgerText::canonical(key);
    std::optional<std::uint32_t> found;
    if (!slots_.empty() && text::isAscii(key)) {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = std::hash<std::string_view>{}(key)&mask; slots_[i] != 0;
           i = (i + 1) & mask) {
        if (packedKeyAt(packed.bytes, slots_[i] - 1) == key) {
          found = slots_[i] - 1;
          break;
        }
      }
    }
    // A key not ASCII may be the same key as an ASCII one (a compatibility character):
    // the later of the two decides, as in list order.
    if (const auto it = canonical_.find(std::string(key)); it != canonical_.end())
      if (!found || it->second > *found) found = it->second;
    return found;
  }

 private:
  void put(std::string_view bytes, std::string_view key, std::uint32_t at) {
    if (2 * (used_ + 1) > slots_.size()) grow(bytes);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(key)&mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0) {
        slots_[i] = at + 1;
        ++used_;
        return;
      }
      if (packedKeyAt(bytes, slots_[i] - 1) == key) {
        slots_[i] = at + 1;  // a later verdict of the key
        return;
      }
    }
  }

  void grow(std::string_view bytes) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), 0);
    const std::size_t mask = slots_.size() - 1;
    for (const auto slot : old) {
      if (slot == 0) continue;
      std::size_t i = std::hash<std::string_view>{}(packedKeyAt(bytes, slot - 1)) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<std::uint32_t> slots_;  // offset + 1 of each ASCII key's latest; 0 is empty
  std::size_t used_ = 0;
  std::unordered_map<std::string, std::uint32_t> canonical_;  // keys not ASCII, composed
};

DayCardPlan makePlan(const DayPlanRequest& r, const DaySources& sources,
                     const std::vector<StagedProposal>& proposals, const People& people,
                     std::optional<CardSection> recentCalls, const DayCardUnlisted& unlisted = {}) {
  // Every row's refile menu is asked when the row is made, on the main thread: the spaces
  // are listed here once, not read again for each row.
  auto rowActions = r.actions;
  if (rowActions.refileTargets) {
    std::vector<RefileTarget> spaces;
    for (const auto& [id, display] : sources.displays) spaces.push_back({id, display});
    rowActions.refileTargets = [spaces = std::move(spaces)](const BriefItem& item) {
      std::vector<RefileTarget> targets;
      for (const auto& space : spaces)
        if (space.id != item.space) targets.push_back(space);
      return targets;
    };
  }
  const auto draftReady = [&r](const std::string& space) { return r.drafted.count(space) > 0; };
  return DayCardComposer::plan(sources, proposals, r.now, rowActions, people, draftReady,
                               r.appNames, r.evidence.get(),
                               DayCardComposer::promiseSection(r.promises, rowActions),
                               std::move(recentCalls), r.pages, unlisted);
}

// The staged proposals of a whole read.
std::vector<StagedProposal> proposalsOf(const Workspace& workspace) {
  std::vector<StagedProposal> proposals;
  for (auto& p : ProposalReview(workspace).pendingProposals())
    proposals.push_back({std::move(p.spaceID), std::move(p.display), std::move(p.commitment)});
  return proposals;
}

std::optional<CardSection> recentCallsOf(const DayPlanRequest& r) {
  if (!r.calls) return std::nullopt;
  return DayCardComposer::recentCallSection(r.calls->list(), r.now, "", r.actions);
}

// What a section shows, as comparable text.
std::string shownText(const std::optional<CardSection>& section) {
  if (!section) return "-";
  std::string text = section->label.value_or("") + "\x1d" + std::to_string(section->moreRows);
  for (const auto& item : section->items) {
    text += item.key() + "\x1f" + item.body.text + "\x1f" + item.dateText + "\x1f" + item.reason +
            "\x1f" + item.provenance.value_or("") + "\x1f" + item.evidenceAt.value_or("") + "\x1f" +
            item.actText() + "\x1f" + item.direction + "\x1f" +
            (item.citation ? item.citation->quote : "") + "\x1e";
  }
  return text;
}

std::string shownText(const DayCardPlan& plan) {
  std::string text = std::to_string(plan.workCount) + "|" + std::to_string(plan.proposalCount) +
                     (plan.empty ? "|empty" : "");
  for (const auto& section : plan.sections) text += "\x1c" + shownText(section);
  return text;
}

// The clock's part of a plan, as DayCardComposer::plan sets it.
void stampClock(DayCardPlan& plan, TimePoint now) {
  plan.endStateDate = DayCardComposer::endStateDateString(now);
  plan.title = DayCardComposer::greeting(localHour(now));
  if (!plan.empty) plan.title += DayCardTitle::tail(plan.workCount, plan.proposalCount);
}

// The core plan with the recent calls first, where DayCardComposer::plan puts them; a plan
// with nothing else to show stays empty, as there.
DayCardPlan withRecentCalls(DayCardPlan plan, const std::optional<CardSection>& recentCalls) {
  if (!plan.empty && recentCalls) plan.sections.insert(plan.sections.begin(), *recentCalls);
  return plan;
}

bool sameEvidence(const std::shared_ptr<const EvidenceIndex>& a,
                  const std::shared_ptr<const EvidenceIndex>& b) {
  if (!a || !b) return !a && !b;
  return a == b || *a == *b;
}

// Which part of the card a space's rows are merged in: by its id alone, so a space added
// or removed changes only its own part.
std::size_t partIndex(std::string_view id, std::size_t parts) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every run
  for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(hash % parts);
}

}  // namespace

// What each file the plan reads gave, by its stamp.
struct DayPlanKeeper::Pieces {
  struct Space {
    KeptStamp header, records, pending, signals;
    std::string display;
    Packed packed;
    std::vector<StoredCommitment> staged;
    std::optional<std::vector<std::string>> people;  // read when a row first asks
    // Which of its records the plan could show, and the open rows left out; made again
    // when its records, its name or what every space's rows depend on changes.
    std::optional<SpaceShown> shown;
    // Every open stale and waiting row in the card's order, made with `shown`: a page past
    // the summaries is merged from these.
    SpaceOrder order;
    // Of those, the ones the plan could show beside the other spaces of its part (and the
    // open rows left out there too); made again when any space of its part changes.
    std::optional<SpaceShown> merged;
    std::size_t part = 0;
  };

  explicit Pieces(std::size_t partCount) : parts(partCount) {}

  std::array<KeptStamp, 3> store;  // store.json, brain.db, brain.db-wal
  KeptStamp snoozes, user;
  LedgerFollower ledgerPlace;  // where the verdicts were read to: an append decodes only itself
  Packed resolutions;
  LatestVerdicts latest;  // of `resolutions`
  std::string snoozedDay;
  std::set<std::string> snoozedToday;
  std::string operatorName;
  std::map<std::string, Space> spaces;  // by id, as listSpaces orders them
  bool composed = false;                // the kept plan was made from these pieces
  std::string shownFor;                 // the settings and day the summaries were made for
  std::vector<std::string> summarized;  // the spaces the last compose summarized
  // The spaces of each part as its records were last merged; a part whose spaces or whose
  // spaces' summaries changed is merged again, the others are kept.
  std::vector<std::vector<std::string>> parts;
  std::vector<std::string> merged;  // the spaces of the parts the last compose merged

  // Stats every file and decodes those whose stamps changed since they were kept (stamps
  // taken before the read: a write during it shows next time). True when any changed.
  bool refresh(const Workspace& workspace, const std::string& today,
               std::vector<fs::path>& decoded);
  DayCardPlan compose(const DayPlanRequest& request, const std::string& today,
                      std::vector<fs::path>& decoded);
  // Merges the spaces of each part whose summaries changed (or whose spaces did): of their
  // summarized records, those the plan could show beside the part's other spaces.
  void merge(const DayPlanRequest& request, const std::string& today,
             const std::map<std::string, std::string>& displays);
  // The rows of pages past the first the parts left out, by space: the first rows of every
  // space's order merged, those not among the part's kept records.
  struct Further {
    std::vector<std::uint32_t> records;
    std::size_t stale = 0, waiting = 0;
  };
  std::map<std::string, Further> furtherRows(const DayPlanRequest& request,
                                             const std::string& today) const;
  // The latest verdict of each key the records hold: all the rules ask of the ledger.
  std::vector<CommitmentResolution> verdictsFor(
      const std::map<std::string, std::vector<StoredCommitment>>& commitments) const;

 private:
  void refreshSpace(const Workspace& workspace, const std::string& id, Space& space,
                    std::shared_ptr<MemoryStore>& memory, std::vector<fs::path>& decoded,
                    bool& changed);
};

namespace {

// The space folders listSpaces would list, by id; none when the folder does not list.
std::vector<std::string> spaceIds(const Workspace& workspace) {
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(workspace.spacesDir(), ec), end; !ec && it != end;
       it.increment(ec)) {
    auto name = it->path().filename().string();
    if (Workspace::isValidSpaceId(name)) ids.push_back(std::move(name));
  }
  if (ec) return {};
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

bool DayPlanKeeper::Pieces::refresh(const Workspace& workspace, const std::string& today,
                                    std::vector<fs::path>& decoded) {
  bool changed = false;
  const fs::path agent = workspace.agentDir();
  // Which store the workspace names, and a database's files: the commitments of every
  // space come from them.
  bool storeChanged = false;
  for (std::size_t i = 0; i < store.size(); ++i) {
    const fs::path file = agent / std::array{"store.json", "brain.db", "brain.db-wal"}[i];
    if (const auto now = store[i].now(file); !store[i].same(now)) {
      store[i].keep(now);
      storeChanged = true;
    }
  }
  if (storeChanged) {
    for (auto& entry : spaces) entry.second.records = KeptStamp{};
    changed = true;
  }
  const ResolutionLedger verdicts(workspace);
  // The spaces whose summaries the ledger's change touches: those of the keys whose latest
  // verdict changed (a verdict added, undone, or compacted away behind a later one).
  std::set<std::string> verdictSpaces;
  if (auto found = ledgerPlace.follow(verdicts); found.kind != LedgerFollow::Kind::unchanged) {
    if (found.kind == LedgerFollow::Kind::appended) {
      // Each appended verdict is its key's latest now; no other key's changed.
      for (const auto& r : found.records) addSpacesOf(r.key, verdictSpaces);
      // Grown by a sixteenth when full: doubling would keep up to twice the ledger at rest,
      // and growing to the exact size copied the whole ledger at every verdict.
      const Packed added = packResolutions(found.records);
      const std::size_t from = resolutions.bytes.size(), size = from + added.bytes.size();
      if (size > resolutions.bytes.capacity()) {
        // A fresh string takes the capacity asked (a reserve on a full one may double it).
        std::string bytes;
        bytes.reserve(size + size / 16);
        bytes.append(resolutions.bytes);
        resolutions.bytes = std::move(bytes);
      }
      resolutions.bytes.append(added.bytes);
      resolutions.count += added.count;
      latest.add(resolutions, from);
    } else {
      Packed packed = packResolutions(found.records);
      verdictSpaces = spacesWhoseVerdictsChanged(resolutions, packed);
      resolutions = std::move(packed);
      latest.clear();
      latest.add(resolutions, 0);
    }
    decoded.push_back(verdicts.url());
    changed = true;
  }
  const SnoozeLedger snoozeLedger(workspace);
  // The spaces of the keys snoozed or woken for today: a snooze hides its key as written.
  std::set<std::string> snoozeSpaces;
  if (const auto now = snoozes.now(snoozeLedger.url()); !snoozes.same(now) || snoozedDay != today) {
    auto snoozed = snoozeLedger.snoozedToday(today);
    if (snoozedDay == today) {
      for (const auto& key : snoozed)
        if (!snoozedToday.count(key)) addSpacesOf(key, snoozeSpaces);
      for (const auto& key : snoozedToday)
        if (!snoozed.count(key)) addSpacesOf(key, snoozeSpaces);
    } else {
      shownFor.clear();  // another day: every row's dates read anew
    }
    snoozedDay = today;
    snoozedToday = std::move(snoozed);
    snoozes.keep(now);
    decoded.push_back(snoozeLedger.url());
    changed = true;
  }
  if (const auto now = user.now(agent / "USER.md"); !user.same(now)) {
    operatorName = workspace.operatorName();
    user.keep(now);
    decoded.push_back(agent / "USER.md");
    changed = true;
    shownFor.clear();
  }

  std::shared_ptr<MemoryStore> memory;  // opened only when a space is read
  std::map<std::string, Space> listed;
  for (const auto& id : spaceIds(workspace)) {
    auto node = spaces.extract(id);
    Space space = node ? std::move(node.mapped()) : Space{};
    if (!node) space.part = partIndex(id, parts.size());
    if (!FileStamp::of(workspace.spaceDir(id) / "SPACE.md")) {
      // Not a space without its header (listSpaces skips it).
      if (node) changed = true;
      continue;
    }
    refreshSpace(workspace, id, space, memory, decoded, changed);
    listed.emplace(id, std::move(space));
  }
  if (!spaces.empty()) changed = true;  // spaces removed
  spaces = std::move(listed);
  // A verdict names its space by the key's text: one spelled otherwise (not ASCII, or a
  // space id that is not, which another spelling may equal) could name any.
  const auto ascii = [](std::string_view t) { return text::isAscii(t); };
  if (!verdictSpaces.empty() && (!std::all_of(verdictSpaces.begin(), verdictSpaces.end(), ascii) ||
                                 !std::all_of(spaces.begin(), spaces.end(), [&](const auto& entry) {
                                   return ascii(entry.first);
                                 }))) {
    shownFor.clear();
  } else {
    for (const auto& id : verdictSpaces)
      if (const auto it = spaces.find(id); it != spaces.end()) it->second.shown.reset();
  }
  for (const auto& id : snoozeSpaces)
    if (const auto it = spaces.find(id); it != spaces.end()) it->second.shown.reset();
  return changed;
}

void DayPlanKeeper::Pieces::refreshSpace(const Workspace& workspace, const std::string& id,
                                         Space& space, std::shared_ptr<MemoryStore>& memory,
                                         std::vector<fs::path>& decoded, bool& changed) {
  const fs::path dir = workspace.spaceDir(id);
  if (const auto now = space.header.now(dir / "SPACE.md"); !space.header.same(now)) {
    space.display = workspace.spaceDisplay(id);
    space.header.keep(now);
    decoded.push_back(dir / "SPACE.md");
    changed = true;
    space.shown.reset();
  }
  if (const auto now = space.records.now(dir / "commitments.json"); !space.records.same(now)) {
    if (!memory) memory = MemoryStoreFactory::makeForReading(workspace);
    std::vector<StoredCommitment> items;
    try {
      items = memory->commitments(id);
    } catch (const std::exception&) {
      // An unreadable space contributes nothing, as in a whole read.
    }
    space.packed = packRecords(items);
    space.records.keep(now);
    decoded.push_back(dir / "commitments.json");
    changed = true;
    space.shown.reset();
  }
  if (const auto now = space.pending.now(dir / "pending.json"); !space.pending.same(now)) {
    space.staged = PendingStore(workspace, nullptr).list(id);
    space.pending.keep(now);
    decoded.push_back(dir / "pending.json");
    changed = true;
  }
  if (const auto now = space.signals.now(dir / "signals.json"); !space.signals.same(now)) {
    space.signals.keep(now);
    space.people.reset();
    changed = true;
  }
}

namespace {

// Whether records of two spaces share a key, so a verdict or a ranked key of one is the
// other's too: "a" holding "b|c" and "a|b" holding "c". Only a space id holding "|" whose
// text before one of them is another space's id can.
template <class Spaces>
bool keysMeet(const Spaces& spaces) {
  const auto spelled = [](std::string_view t) {
    return text::isAscii(t) ? std::string(t) : LedgerText::canonical(t);
  };
  for (const auto& [id, space] : spaces) {
    for (auto bar = id.find('|'); bar != std::string::npos; bar = id.find('|', bar + 1)) {
      const auto shorter = spaces.find(id.substr(0, bar));
      if (shorter == spaces.end()) continue;
      const std::string rest = spelled(std::string_view(id).substr(bar + 1)) + "|";
      std::set<std::string> own;
      for (const auto& r : unpackRecords(space.packed)) own.insert(spelled(r.description));
      for (const auto& r : unpackRecords(shorter->second.packed)) {
        const auto description = spelled(r.description);
        if (description.starts_with(rest) && own.count(description.substr(rest.size())))
          return true;
      }
    }
  }
  return false;
}

}  // namespace

DayCardPlan DayPlanKeeper::Pieces::compose(const DayPlanRequest& request, const std::string& today,
                                           std::vector<fs::path>& decoded) {
  std::map<std::string, std::string> displays;
  std::vector<StagedProposal> proposals;
  for (const auto& [id, space] : spaces) {
    displays.emplace_hint(displays.end(), id, space.display);
    for (const auto& item : space.staged) proposals.push_back({id, space.display, item});
  }
  const bool keyed = !keysMeet(spaces);  // every key names one space
  // What every space's summary depends on besides its own files. Not the pages: summaries
  // and parts keep what the first page needs, and a later page takes its further rows
  // from the spaces' kept orders.
  std::string shownNow = today + "\x1f" + std::to_string(request.waiting.nudgeAfterDays) + "\x1f" +
                         std::to_string(request.aging.staleAfterDays);
  for (const auto& alias : request.waiting.operatorAliases) shownNow += "\x1e" + alias;
  if (shownNow != shownFor) {
    for (auto& entry : spaces) entry.second.shown.reset();
    shownFor = std::move(shownNow);
  }
  summarized.clear();
  if (keyed) {
    // The spaces without a summary are summarized together, their records made only here.
    std::map<std::string, std::vector<StoredCommitment>> fresh;
    for (const auto& [id, space] : spaces)
      if (!space.shown) fresh.emplace_hint(fresh.end(), id, unpackRecords(space.packed));
    if (!fresh.empty()) {
      auto verdicts = verdictsFor(fresh);
      const auto changed =
          DaySources::from(std::move(fresh), displays, std::move(verdicts), snoozedToday,
                           request.waiting, request.aging, operatorName, today);
      std::map<std::string, SpaceOrder> orders;
      for (auto& [id, shown] : DayCardComposer::shownBySpace(changed, {}, &orders)) {
        auto& space = spaces.at(id);
        space.shown = std::move(shown);
        space.order = std::move(orders[id]);
        summarized.push_back(id);
      }
    }
    merge(request, today, displays);
  } else {
    // Every record is composed; the parts are merged anew once keys name one space again.
    for (auto& members : parts) members.clear();
    merged.clear();
  }
  // The plan from each space's records it could show beside every other space, with the
  // rows left out counted.
  std::map<std::string, std::vector<StoredCommitment>> commitments;
  DayCardUnlisted unlisted;
  const auto further = keyed ? furtherRows(request, today) : std::map<std::string, Further>{};
  for (const auto& [id, space] : spaces) {
    const SpaceShown* shown = keyed ? &*space.merged : nullptr;
    std::vector<std::uint32_t> records;
    if (shown) {
      unlisted.stale += shown->unlisted.stale;
      unlisted.waiting += shown->unlisted.waiting;
      records = shown->records;
      if (const auto it = further.find(id); it != further.end()) {
        // Rows the parts left out, now listed: no longer counted as left out.
        unlisted.stale -= it->second.stale;
        unlisted.waiting -= it->second.waiting;
        records.insert(records.end(), it->second.records.begin(), it->second.records.end());
        std::sort(records.begin(), records.end());
        records.erase(std::unique(records.begin(), records.end()), records.end());
      }
    }
    commitments.emplace_hint(commitments.end(), id,
                             unpackRecords(space.packed, shown ? &records : nullptr));
  }
  auto verdicts = verdictsFor(commitments);
  const auto sources =
      DaySources::from(std::move(commitments), std::move(displays), std::move(verdicts),
                       snoozedToday, request.waiting, request.aging, operatorName, today);
  const SignalsStore signalStore(request.workspace);
  const auto people = [&](const std::string& id) {
    const auto it = spaces.find(id);
    if (it == spaces.end()) return std::vector<std::string>{};
    auto& space = it->second;
    if (!space.people) {
      const auto s = signalStore.load(id);
      space.people = s ? s->people : std::vector<std::string>{};
      decoded.push_back(request.workspace.spaceDir(id) / "signals.json");
    }
    return *space.people;
  };
  return makePlan(request, sources, proposals, people, std::nullopt, unlisted);
}

std::map<std::string, DayPlanKeeper::Pieces::Further> DayPlanKeeper::Pieces::furtherRows(
    const DayPlanRequest& request, const std::string& today) const {
  const DayCardPages first;
  const auto& pages = request.pages;
  if (pages.stale <= first.stale && pages.waiting <= first.waiting) return {};
  // As a summary keeps them: the page's rows and as many more as the ranking may hide.
  const std::size_t ranked = TriagePlan::topCap;
  const std::size_t stale = pages.stale > first.stale ? pages.stale + ranked : 0;
  const std::size_t waiting = pages.waiting > first.waiting ? pages.waiting + ranked : 0;
  std::vector<DayCardComposer::SpaceRun> runs;
  std::vector<const Space*> of;
  runs.reserve(spaces.size());
  of.reserve(spaces.size());
  for (const auto& [id, space] : spaces) {
    runs.push_back({&id, &space.display, &space.order});
    of.push_back(&space);
  }
  std::vector<std::uint32_t> one(1);
  const auto rows = DayCardComposer::firstRows(
      runs, stale, waiting,
      [&](std::size_t run, std::uint32_t at) {
        one[0] = at;
        return std::move(unpackRecords(of[run]->packed, &one).front());
      },
      today, request.aging.staleAfterDays);
  std::map<std::string, Further> out;
  // Stale and waiting rows are apart (a waiting row is owed by another, a stale one by the
  // operator), so a row comes from one run and counts once.
  const auto add = [&](const std::vector<std::pair<std::size_t, std::uint32_t>>& rows,
                       std::size_t Further::*count) {
    for (const auto& [run, at] : rows) {
      const auto& kept = of[run]->merged->records;
      if (std::binary_search(kept.begin(), kept.end(), at)) continue;
      auto& further = out[*runs[run].id];
      further.records.push_back(at);
      ++(further.*count);
    }
  };
  add(rows.stale, &Further::stale);
  add(rows.waiting, &Further::waiting);
  return out;
}

void DayPlanKeeper::Pieces::merge(const DayPlanRequest& request, const std::string& today,
                                  const std::map<std::string, std::string>& displays) {
  std::vector<std::vector<std::string>> now(parts.size());
  for (const auto& [id, space] : spaces) now[space.part].push_back(id);
  std::vector<bool> stale(parts.size(), false);
  for (std::size_t p = 0; p < parts.size(); ++p) stale[p] = now[p] != parts[p];
  for (const auto& id : summarized) stale[spaces.at(id).part] = true;
  merged.clear();
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (!stale[p]) continue;
    parts[p] = std::move(now[p]);
    if (parts[p].empty()) continue;
    // Each space's summarized records, made only here.
    std::map<std::string, std::vector<StoredCommitment>> records;
    for (const auto& id : parts[p]) {
      const auto& space = spaces.at(id);
      records.emplace_hint(records.end(), id, unpackRecords(space.packed, &space.shown->records));
      merged.push_back(id);
    }
    auto verdicts = verdictsFor(records);
    const auto sources =
        DaySources::from(std::move(records), displays, std::move(verdicts), snoozedToday,
                         request.waiting, request.aging, operatorName, today);
    for (auto& [id, together] : DayCardComposer::shownTogether(sources, {})) {
      auto& space = spaces.at(id);
      // Indices into the summarized records, turned back into the space's own.
      for (auto& at : together.records) at = space.shown->records[at];
      together.unlisted.stale += space.shown->unlisted.stale;
      together.unlisted.waiting += space.shown->unlisted.waiting;
      space.merged = std::move(together);
    }
  }
}

std::vector<CommitmentResolution> DayPlanKeeper::Pieces::verdictsFor(
    const std::map<std::string, std::vector<StoredCommitment>>& commitments) const {
  std::vector<CommitmentResolution> verdicts;
  std::unordered_set<std::uint32_t> taken;
  std::string key;
  for (const auto& [id, records] : commitments) {
    for (const auto& r : records) {
      key.assign(id).append("|").append(r.description);
      if (const auto at = latest.find(resolutions, key); at && taken.insert(*at).second)
        verdicts.push_back(unpackResolutionAt(resolutions, *at));
    }
  }
  return verdicts;
}

DayPlanKeeper::DayPlanKeeper(std::size_t parts)
    : parts_(std::max<std::size_t>(parts, 1)), pieces_(std::make_unique<Pieces>(parts_)) {}

std::size_t DayPlanKeeper::partOf(const std::string& space) const {
  return partIndex(space, parts_);
}
DayPlanKeeper::~DayPlanKeeper() = default;

DayCardPlan DayPlanKeeper::planFromRead(const DayPlanRequest& request) {
  return WholeRead(request).plan(request);
}

DayPlanKeeper::WholeRead::WholeRead(const DayPlanRequest& r)
    : sources_(DaySources::read(r.workspace, r.waiting, r.aging, r.now)),
      proposals_(proposalsOf(r.workspace)) {}

DayCardPlan DayPlanKeeper::WholeRead::plan(const DayPlanRequest& r) const {
  SignalsStore signalStore(r.workspace);
  const auto people = [&](const std::string& space) {
    const auto s = signalStore.load(space);
    return s ? s->people : std::vector<std::string>{};
  };
  return makePlan(r, sources_, proposals_, people, recentCallsOf(r));
}

std::string DayPlanKeeper::inputsOf(const DayPlanRequest& r) {
  std::string text = std::to_string(r.waiting.nudgeAfterDays) + "|" +
                     std::to_string(r.aging.staleAfterDays) + "|" + std::to_string(r.pages.stale) +
                     "|" + std::to_string(r.pages.waiting);
  for (const auto& alias : r.waiting.operatorAliases) text += "\x1f" + alias;
  text += "\x1e";
  for (const auto& space : r.drafted) text += space + "\x1f";
  // Which verbs the rows carry: a plan made before a feature wired its verb lacks them.
  const auto& a = r.actions;
  for (const bool on : {bool(a.act), bool(a.chase), bool(a.promiseDone), bool(a.promiseDrop),
                        bool(a.moreStale), bool(a.moreWaiting), bool(a.refileTargets),
                        bool(a.keepProposal), bool(a.openCallOrigin), bool(a.reopenCall)})
    text += on ? "1" : "0";
  return text;
}

DayPlanKeeper::Made DayPlanKeeper::plan(const DayPlanRequest& request) {
  // One plan at a time over the kept pieces; the main thread's `kept` only waits for
  // `mutex_`, never for a read.
  std::lock_guard reading(reading_);
  std::string inputs = inputsOf(request);
  std::string today = localDayKey(request.now);
  auto recentCalls = recentCallsOf(request);
  std::string recentText = shownText(recentCalls);
  {
    std::lock_guard lock(mutex_);
    if (dropPieces_) {
      pieces_ = std::make_unique<Pieces>(parts_);
      dropPieces_ = false;
    }
  }
  std::vector<fs::path> decoded;
  if (pieces_->refresh(request.workspace, today, decoded)) pieces_->composed = false;

  Made made;
  std::unique_lock lock(mutex_);
  const bool same = core_ && pieces_->composed && inputs == inputs_ && today == today_ &&
                    request.promises == promises_ && sameEvidence(request.evidence, evidence_);
  if (!same) {
    // Composed without the lock: the main thread asks for the kept plan meanwhile.
    lock.unlock();
    DayCardPlan core = pieces_->compose(request, today, decoded);
    std::string shown = shownText(core);
    lock.lock();
    // A plan that shows what the kept plan shows keeps its version: the card stays.
    if (!core_ || shown != coreText_) ++version_;
    core_ = std::move(core);
    coreText_ = std::move(shown);
    pieces_->composed = true;
    inputs_ = std::move(inputs);
    today_ = std::move(today);
    promises_ = request.promises;
    evidence_ = request.evidence;
    pages_ = request.pages;
    ++reads_;
    made.read = true;
  }
  decodedLast_ = std::move(decoded);
  summarizedLast_ = same ? std::vector<std::string>{} : pieces_->summarized;
  mergedLast_ = same ? std::vector<std::string>{} : pieces_->merged;
  if (recentText != recentCallsText_) {
    ++version_;
    recentCalls_ = std::move(recentCalls);
    recentCallsText_ = std::move(recentText);
  }
  made.plan = withRecentCalls(*core_, recentCalls_);
  stampClock(made.plan, request.now);
  made.version = version_;
  return made;
}

std::optional<DayPlanKeeper::Made> DayPlanKeeper::kept(TimePoint now) const {
  std::lock_guard lock(mutex_);
  if (!core_ || core_->empty || today_ != localDayKey(now) || !(pages_ == DayCardPages{}))
    return std::nullopt;
  Made made;
  made.plan = withRecentCalls(*core_, recentCalls_);
  stampClock(made.plan, now);
  made.version = version_;
  return made;
}

int DayPlanKeeper::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::vector<std::string> DayPlanKeeper::mergedLast() const {
  std::lock_guard lock(mutex_);
  return mergedLast_;
}

std::vector<std::string> DayPlanKeeper::summarizedLast() const {
  std::lock_guard lock(mutex_);
  return summarizedLast_;
}

std::vector<fs::path> DayPlanKeeper::decodedLast() const {
  std::lock_guard lock(mutex_);
  return decodedLast_;
}

void DayPlanKeeper::forget() {
  std::lock_guard lock(mutex_);
  core_.reset();
  dropPieces_ = true;
  ++version_;
}

}  // namespace lumo
