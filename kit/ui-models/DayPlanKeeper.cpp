#include "kit/ui-models/DayPlanKeeper.hpp"

#include <algorithm>
#include <array>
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
    out.byte(fields);
    out.text(r.description);
    // The two directions the rules know as one byte; any other text as written.
    const std::uint8_t direction = r.direction == kIOwe ? 1 : r.direction == kTheyOwe ? 2 : 0;
    out.byte(direction);
    if (!direction) out.text(r.direction);
    if (r.dueDate) out.text(*r.dueDate);
    if (r.observedAt) out.text(*r.observedAt);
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
  for (const auto field : {kDue, kObserved, kOriginCall})
    if (fields & field) in.skipText();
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
    if (fields & kDue) r.dueDate = in.text();
    if (fields & kObserved) r.observedAt = in.text();
    if (fields & kOriginCall) r.originCallFile = in.text();
    if (fields & kOriginSegment) r.originSegmentIndex = in.number();
    if (fields & kTriaged) r.triaged = (fields & kTriagedTrue) != 0;
    // The plan only asks whether the place opens: a stand-in that does, never written.
    if (fields & kOpenable) r.lastContext = LastContext{.appName = std::string("-")};
  }
  return records;
}

enum ResolutionField : std::uint8_t { kUntil = 1 };

Packed packResolutions(const std::vector<CommitmentResolution>& list) {
  Packed packed;
  packed.count = list.size();
  Packer out(packed.bytes);
  for (const auto& r : list) {
    out.byte(r.until ? kUntil : 0);
    out.byte(static_cast<std::uint8_t>(r.status));
    out.text(r.key);
    out.text(r.at);
    if (r.until) out.text(*r.until);
  }
  packed.bytes.shrink_to_fit();
  return packed;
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
    const std::uint8_t fields = in.byte();
    in.byte();
    const std::size_t keySize = in.size();
    std::string_view key = bytes.substr(in.at(), keySize);
    in.skip(keySize);
    in.skipText();
    if (fields & kUntil) in.skipText();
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
  r.at = in.text();
  if (fields & kUntil) r.until = in.text();
  return r;
}

// The key of the packed verdict at `at`, as a view into the packed bytes.
std::string_view packedKeyAt(std::string_view bytes, std::uint32_t at) {
  Unpacker in(bytes.substr(at + 2));
  const std::size_t size = in.size();
  return bytes.substr(at + 2 + in.at(), size);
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
      const std::uint8_t fields = in.byte();
      in.byte();
      in.skipText();
      in.skipText();
      if (fields & kUntil) in.skipText();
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

// The plan from a whole read of the workspace.
DayCardPlan readPlan(const DayPlanRequest& r, std::optional<CardSection> recentCalls) {
  const auto sources = DaySources::read(r.workspace, r.waiting, r.aging, r.now);
  SignalsStore signalStore(r.workspace);
  const auto people = [&](const std::string& space) {
    const auto s = signalStore.load(space);
    return s ? s->people : std::vector<std::string>{};
  };
  std::vector<StagedProposal> proposals;
  for (auto& p : ProposalReview(r.workspace).pendingProposals())
    proposals.push_back({std::move(p.spaceID), std::move(p.display), std::move(p.commitment)});
  return makePlan(r, sources, proposals, people, std::move(recentCalls));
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
  };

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

  // Stats every file and decodes those whose stamps changed since they were kept (stamps
  // taken before the read: a write during it shows next time). True when any changed.
  bool refresh(const Workspace& workspace, const std::string& today,
               std::vector<fs::path>& decoded);
  DayCardPlan compose(const DayPlanRequest& request, const std::string& today,
                      std::vector<fs::path>& decoded);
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
      // Made anew at its size: growing in place would keep up to twice the ledger at rest.
      const Packed added = packResolutions(found.records);
      std::string bytes;
      bytes.reserve(resolutions.bytes.size() + added.bytes.size());
      bytes.append(resolutions.bytes).append(added.bytes);
      const std::size_t from = resolutions.bytes.size();
      resolutions.bytes = std::move(bytes);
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
  if (const auto now = snoozes.now(snoozeLedger.url()); !snoozes.same(now) || snoozedDay != today) {
    snoozedDay = today;
    snoozedToday = snoozeLedger.snoozedToday(today);
    snoozes.keep(now);
    decoded.push_back(snoozeLedger.url());
    changed = true;
    shownFor.clear();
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
  // What every space's summary depends on besides its own files.
  std::string shownNow = today + "\x1f" + std::to_string(request.waiting.nudgeAfterDays) + "\x1f" +
                         std::to_string(request.aging.staleAfterDays) + "\x1f" +
                         std::to_string(request.pages.stale) + "\x1f" +
                         std::to_string(request.pages.waiting);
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
      for (auto& [id, shown] : DayCardComposer::shownBySpace(changed, request.pages)) {
        spaces.at(id).shown = std::move(shown);
        summarized.push_back(id);
      }
    }
  }
  // The plan from each space's records it could show, with the rows left out counted.
  std::map<std::string, std::vector<StoredCommitment>> commitments;
  DayCardUnlisted unlisted;
  for (const auto& [id, space] : spaces) {
    const SpaceShown* shown = keyed ? &*space.shown : nullptr;
    commitments.emplace_hint(commitments.end(), id,
                             unpackRecords(space.packed, shown ? &shown->records : nullptr));
    if (shown) {
      unlisted.stale += shown->unlisted.stale;
      unlisted.waiting += shown->unlisted.waiting;
    }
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

DayPlanKeeper::DayPlanKeeper() : pieces_(std::make_unique<Pieces>()) {}
DayPlanKeeper::~DayPlanKeeper() = default;

DayCardPlan DayPlanKeeper::planFromRead(const DayPlanRequest& request) {
  return readPlan(request, recentCallsOf(request));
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
      pieces_ = std::make_unique<Pieces>();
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
