#include "kit/ui-models/DayCardComposer.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "kit/base/Defaults.hpp"
#include "kit/base/Text.hpp"
#include "kit/briefs/MorningCallLine.hpp"
#include "kit/briefs/TriagePlan.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/Settlements.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/obligations/OpenContextPlan.hpp"
#include "kit/ui-models/DayCardModel.hpp"

namespace lumo {

namespace {

std::string key(const std::string& space, const std::string& description) {
  return Resolutions::key(space, description);
}

// What the triage knows of a candidate beyond its row, as views; all empty when its key
// has no record.
struct FactsRef {
  const std::optional<std::string>* due = nullptr;
  const std::optional<std::string>* observedAt = nullptr;
  bool openable = false;
  bool found() const { return due != nullptr; }
};

FactsRef factsOf(const StoredCommitment& c) {
  return {&c.dueDate, &c.observedAt, c.lastContext && c.lastContext->isActionable()};
}

// A row that may be ranked: a made work or waiting row, or a waiting record whose item and
// row are made only once it is ranked (a large day's waiting list is never made whole).
// Its key ("<space>|<description>") is compared as its two texts, never written out.
struct Candidate {
  const BriefItem* row = nullptr;
  const WaitingRefs::Ref* waiting = nullptr;
  std::string_view direction;
  const std::string* space_ = nullptr;
  const std::string* company_ = nullptr;
  const std::string* description_ = nullptr;
  std::uint32_t spaceRank = 0;  // see rankSpaces
  FactsRef facts;               // once known

  static Candidate of(const BriefItem& row, std::string_view direction) {
    return {&row, nullptr, direction, &row.space, &row.company, &row.description, 0, {}};
  }
  static Candidate of(const WaitingRefs& refs, const WaitingRefs::Ref& ref) {
    return {nullptr, &ref, "they_owe", &refs.space(ref), &refs.display(ref), &refs.description(ref),
            0,       {}};
  }
  const std::string& space() const { return *space_; }
  const std::string& description() const { return *description_; }
  const std::string& company() const { return *company_; }
};

// Orders keys as their written-out texts ("<space>|<description>") sort, without writing
// them out: equal exactly when those texts are.
int compareKeys(const Candidate& a, const Candidate& b) {
  const std::array<std::string_view, 3> x = {a.space(), "|", a.description()};
  const std::array<std::string_view, 3> y = {b.space(), "|", b.description()};
  std::size_t i = 0, j = 0;
  std::string_view p = x[0], q = y[0];
  for (;;) {
    while (p.empty() && ++i < x.size()) p = x[i];
    while (q.empty() && ++j < y.size()) q = y[j];
    if (p.empty() || q.empty()) return p.empty() ? (q.empty() ? 0 : -1) : 1;
    const std::size_t n = std::min(p.size(), q.size());
    if (const int c = p.substr(0, n).compare(q.substr(0, n)); c != 0) return c;
    p.remove_prefix(n);
    q.remove_prefix(n);
  }
}

bool keyBefore(const Candidate& a, const Candidate& b) { return compareKeys(a, b) < 0; }

bool sameKey(const Candidate& a, const Candidate& b) { return compareKeys(a, b) == 0; }

// Gives each candidate the place of "<space>|" among its candidates' spaces. Unless a space
// holds "|", keys then order as (rank, description) do, and are equal exactly when those
// are: the sort compares a number and one text instead of walking the key's three pieces.
// The number of ranks; none, ranks left unset, when a space holds "|".
std::optional<std::uint32_t> rankSpaces(std::vector<Candidate>& candidates) {
  std::unordered_map<const std::string*, std::uint32_t> slotOf;  // by the text's address
  std::vector<const std::string*> spaces;
  for (auto& c : candidates) {
    const auto [it, added] =
        slotOf.try_emplace(c.space_, static_cast<std::uint32_t>(spaces.size()));
    if (added) spaces.push_back(c.space_);
    c.spaceRank = it->second;
  }
  std::vector<std::pair<std::string, std::uint32_t>> prefixes;  // "<space>|", slot
  prefixes.reserve(spaces.size());
  for (std::uint32_t i = 0; i < spaces.size(); ++i) {
    if (spaces[i]->find('|') != std::string::npos) return std::nullopt;
    prefixes.emplace_back(*spaces[i] + "|", i);
  }
  std::sort(prefixes.begin(), prefixes.end());
  std::vector<std::uint32_t> rankOf(spaces.size());
  std::uint32_t rank = 0;
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    if (i > 0 && prefixes[i].first != prefixes[i - 1].first) ++rank;  // equal texts, one rank
    rankOf[prefixes[i].second] = rank;
  }
  for (auto& c : candidates) c.spaceRank = rankOf[c.spaceRank];
  return spaces.empty() ? 0 : rank + 1;
}

// A stable sort by (rank, description): the candidates dealt to their ranks in order, then
// each rank's run sorted by description alone (shorter sorts, cheaper comparisons).
void sortByRank(std::vector<Candidate>& candidates, std::uint32_t ranks) {
  std::vector<std::size_t> end(ranks + 1, 0);
  for (const auto& c : candidates) ++end[c.spaceRank + 1];
  std::partial_sum(end.begin(), end.end(), end.begin());
  std::vector<Candidate> dealt(candidates.size());
  std::vector<std::size_t> next(end.begin(), end.end() - 1);
  for (const auto& c : candidates) dealt[next[c.spaceRank]++] = c;
  for (std::uint32_t r = 0; r < ranks; ++r) {
    std::stable_sort(dealt.begin() + static_cast<std::ptrdiff_t>(end[r]),
                     dealt.begin() + static_cast<std::ptrdiff_t>(end[r + 1]),
                     [](const Candidate& a, const Candidate& b) {
                       return a.description().compare(b.description()) < 0;
                     });
  }
  candidates = std::move(dealt);
}

bool rankedSame(const Candidate& a, const Candidate& b) {
  return a.spaceRank == b.spaceRank && a.description() == b.description();
}

// Sorts the candidates stably by key. Whether their space ranks are set: then rankedSame
// tells equal keys apart, else sameKey.
bool sortByKey(std::vector<Candidate>& candidates) {
  const auto ranks = rankSpaces(candidates);
  if (ranks) {
    sortByRank(candidates, *ranks);
  } else {
    std::stable_sort(candidates.begin(), candidates.end(), keyBefore);
  }
  return ranks.has_value();
}

// One candidate per key, in key order: of equal keys the last added stays (a waiting row
// replaces a work row).
void keepLastOfEachKey(std::vector<Candidate>& candidates) {
  const auto same = sortByKey(candidates) ? rankedSame : sameKey;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i + 1 < candidates.size() && same(candidates[i + 1], candidates[i])) continue;
    if (kept != i) candidates[kept] = candidates[i];
    ++kept;
  }
  candidates.resize(kept);
}

// Each candidate's facts from the last record of its key, keys written out: right whatever
// the space ids hold (one holding "|" makes one key of two spaces' records).
void factsByWrittenKey(const std::map<std::string, std::vector<StoredCommitment>>& commitments,
                       std::vector<Candidate>& candidates) {
  std::unordered_set<std::string> wanted;
  for (const auto& c : candidates) wanted.insert(key(c.space(), c.description()));
  std::unordered_map<std::string, const StoredCommitment*> lastOf;
  for (const auto& [space, items] : commitments)
    for (const auto& c : items)
      if (auto k = key(space, c.description); wanted.count(k)) lastOf[std::move(k)] = &c;
  for (auto& c : candidates) {
    const auto found = lastOf.find(key(c.space(), c.description()));
    if (found != lastOf.end()) c.facts = factsOf(*found->second);
  }
}

// One space's records by description in one flat table, with each record's slot kept: a
// candidate made from a record finds its description's last record without hashing again.
class SpaceRecords {
 public:
  static constexpr std::uint32_t none = UINT32_MAX;

  explicit SpaceRecords(const std::vector<StoredCommitment>& items) : items_(items) {
    std::size_t size = 16;
    while (size < 2 * items.size()) size *= 2;
    slots_.resize(size);
    slotOf_.resize(items.size());
    for (std::uint32_t r = 0; r < items.size(); ++r) {
      const auto hash = hashOf(items[r].description);
      const std::size_t at = find(items[r].description, hash);
      slots_[at] = {static_cast<std::uint32_t>(hash), r};  // a later record replaces it
      slotOf_[r] = static_cast<std::uint32_t>(at);
    }
  }

  // The index of the last record described as `record` is (one of these records) or as
  // `description`; `none` when no record is.
  std::uint32_t lastOf(const StoredCommitment* record) const {
    const std::less<const StoredCommitment*> less;
    if (less(record, items_.data()) || !less(record, items_.data() + items_.size()))
      return lastOf(record->description);
    return slots_[slotOf_[static_cast<std::size_t>(record - items_.data())]].record;
  }
  std::uint32_t lastOf(std::string_view description) const {
    return slots_[find(description, hashOf(description))].record;
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t record = none;
  };
  static std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }
  // The description's slot, or the empty one where it would go.
  std::size_t find(std::string_view description, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.record == none) return at;
      if (slot.hash == static_cast<std::uint32_t>(hash) &&
          items_[slot.record].description == description)
        return at;
    }
  }

  const std::vector<StoredCommitment>& items_;
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<std::uint32_t> slotOf_;
};

// One candidate per key (of equal keys the last added stays), each with the facts of its
// key's last record, in the order added: each space's records are hashed once and no key
// is written out or sorted. None when a space id holds "|" (two spaces' records may then
// share a key) or a candidate's space or description is not among the records.
std::optional<std::vector<Candidate>> uniqueWithRecordFacts(
    const std::map<std::string, std::vector<StoredCommitment>>& commitments,
    const std::vector<Candidate>& candidates) {
  struct Space {
    const std::vector<StoredCommitment>* items;
    std::size_t first;                    // of its records, counted over every space
    std::optional<SpaceRecords> records;  // made when a candidate first asks
  };
  std::vector<Space> spaces;
  spaces.reserve(commitments.size());
  std::unordered_map<const std::string*, std::uint32_t> spaceAt;  // by the map's own key
  std::size_t total = 0;
  for (const auto& [id, items] : commitments) {
    if (id.find('|') != std::string::npos) return std::nullopt;
    spaceAt.emplace(&id, static_cast<std::uint32_t>(spaces.size()));
    spaces.push_back({&items, total, std::nullopt});
    total += items.size();
  }
  // Each candidate's key as the number of its last record over every space.
  std::vector<std::uint32_t> keyOf(candidates.size());
  std::vector<const StoredCommitment*> lastOf(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    // A waiting record's space is the map's key itself; a work row holds a copy.
    auto at = spaceAt.find(c.space_);
    if (at == spaceAt.end()) {
      const auto entry = commitments.find(c.space());
      if (entry == commitments.end()) return std::nullopt;
      at = spaceAt.find(&entry->first);
    }
    Space& space = spaces[at->second];
    if (!space.records) space.records.emplace(*space.items);
    const std::uint32_t last = c.waiting ? space.records->lastOf(c.waiting->commitment)
                                         : space.records->lastOf(c.description());
    if (last == SpaceRecords::none) return std::nullopt;
    keyOf[i] = static_cast<std::uint32_t>(space.first + last);
    lastOf[i] = &(*space.items)[last];
  }
  std::vector<std::uint32_t> keptOf(total, UINT32_MAX);  // by key: its last candidate
  for (std::uint32_t i = 0; i < candidates.size(); ++i) keptOf[keyOf[i]] = i;
  std::vector<Candidate> kept;
  kept.reserve(candidates.size());
  for (std::uint32_t i = 0; i < candidates.size(); ++i) {
    if (keptOf[keyOf[i]] != i) continue;
    kept.push_back(candidates[i]);
    kept.back().facts = factsOf(*lastOf[i]);
  }
  return kept;
}

std::string capitalizeFirst(const std::string& text) {
  if (text.empty()) return text;
  auto chars = text::characters(text);
  chars.front() = text::toUpper(chars.front());
  return text::join(chars, "");
}

std::string overdueLabel(const Nudge& nudge, const std::string& today) {
  return nudge.due ? ProactiveEngine::dueLabel(*nudge.due, today, true) : "overdue";
}

}  // namespace

DaySources DaySources::read(const Workspace& workspace, const Defaults& defaults, TimePoint now) {
  return read(workspace, WaitingOnConfig::fromDefaults(defaults),
              AgingConfig::fromDefaults(defaults), now);
}

DaySources DaySources::read(const Workspace& workspace, WaitingOnConfig waiting, AgingConfig aging,
                            TimePoint now) {
  const std::string today = localDayKey(now);
  std::map<std::string, std::vector<StoredCommitment>> commitments;
  std::map<std::string, std::string> displays;
  const auto store = MemoryStoreFactory::makeForReading(workspace);
  for (const auto& listing : workspace.listSpaces()) {
    const auto& id = listing.id;
    std::vector<StoredCommitment> items;
    try {
      items = store->commitments(id);
    } catch (const std::exception&) {
      // An unreadable space contributes nothing.
    }
    commitments[id] = std::move(items);
    displays[id] = listing.display;
  }
  auto snoozed = SnoozeLedger(workspace).snoozedToday(today);
  return from(std::move(commitments), std::move(displays), ResolutionLedger(workspace).all(),
              std::move(snoozed), std::move(waiting), aging, workspace.operatorName(), today);
}

DaySources DaySources::from(std::map<std::string, std::vector<StoredCommitment>> commitments,
                            std::map<std::string, std::string> displays,
                            std::vector<CommitmentResolution> resolutions,
                            std::set<std::string> snoozedToday, WaitingOnConfig waiting,
                            AgingConfig aging, std::string operatorName, std::string today) {
  DaySources s;
  s.today = std::move(today);
  s.commitments = std::move(commitments);
  s.displays = std::move(displays);
  // The latest verdict of each key decides alone: indexed once for every rule that asks.
  s.resolutions = std::move(resolutions);
  s.latest = ResolutionIndex(s.resolutions);
  s.snoozedToday = std::move(snoozedToday);
  s.waiting = std::move(waiting);
  s.aging = aging;
  s.operatorName = std::move(operatorName);
  s.partition = WaitingOn::partitionRefs(
      s.commitments, [&s](const std::string& space) { return s.display(space); }, s.latest, s.today,
      s.waiting.nudgeAfterDays, s.operatorName, s.waiting.operatorAliases);
  return s;
}

std::string DaySources::display(const std::string& space) const {
  const auto it = displays.find(space);
  return it == displays.end() ? space : it->second;
}

bool DayCardPlan::hasDecisions() const {
  for (const auto& s : sections)
    if (s.isDecision && !s.items.empty()) return true;
  return false;
}

namespace {

// A "they_owe" record that is really the operator's own work nudges as owed; the file
// keeps what it says.
struct OwedRecords {
  std::set<std::pair<std::string_view, std::string_view>> selfTasks;

  explicit OwedRecords(const DaySources& sources) {
    for (const auto& task : sources.partition.selfTasks)
      selfTasks.emplace(sources.partition.space(task), sources.partition.description(task));
  }
  bool operator()(const std::string& space, const StoredCommitment& record) const {
    if (record.direction == std::string_view("i_owe")) return true;
    return record.direction == std::string_view("they_owe") &&
           selfTasks.count({std::string_view(space), std::string_view(record.description)}) > 0;
  }
  // The scan's test of what is owed: none without self-tasks, where a record is owed exactly
  // when marked "i_owe" (the scan's own test, no call per record).
  ProactiveEngine::Owes owes() const {
    if (selfTasks.empty()) return {};
    return [this](const std::string& space, const StoredCommitment& record) {
      return (*this)(space, record);
    };
  }
};

// Resolved or snoozed today: no nudge.
struct Settled {
  const DaySources& sources;
  std::string k;

  bool operator()(const std::string& space, const std::string& description) {
    k.assign(space).append("|").append(description);
    return Settlements::hides(sources.latest, sources.snoozedToday, k, sources.today);
  }
};

}  // namespace

std::vector<Nudge> DayCardComposer::currentNudges(const DaySources& sources) {
  const auto display = [&](const std::string& space) { return sources.display(space); };
  const OwedRecords owedRecords(sources);
  const auto owes = [&](const std::string& space, const StoredCommitment& record) {
    return owedRecords(space, record);
  };
  auto scanned = ProactiveEngine::scan(sources.commitments, display, {}, {}, sources.today,
                                       sources.aging.staleAfterDays, owes);
  // One lookup per nudge instead of a pass over the whole ledger (equivalent spellings of
  // a key are one key, as the ledger itself counts them). Filtered where they lie: a large
  // day's nudges are not written out once more.
  Settled settled{sources, {}};
  std::erase_if(scanned,
                [&](const Nudge& nudge) { return settled(nudge.space, nudge.description); });
  return scanned;
}

DayCardComposer::NudgeSplit DayCardComposer::openSplit(const DaySources& sources) {
  std::vector<std::string> displays;
  displays.reserve(sources.commitments.size());
  for (const auto& entry : sources.commitments) displays.push_back(sources.display(entry.first));
  const OwedRecords owedRecords(sources);
  const auto owes = owedRecords.owes();
  auto refs = ProactiveEngine::dueRefs(sources.commitments, displays, sources.today,
                                       sources.aging.staleAfterDays, owes);
  Settled settled{sources, {}};
  const auto open = [&](std::uint32_t i) {
    return !settled(*refs[i].space, refs[i].commitment->description);
  };
  // The scan's order is stable: equal nudges keep the order of their records.
  std::vector<std::uint32_t> stale, urgent, others;
  for (std::uint32_t i = 0; i < refs.size(); ++i) {
    if (refs[i].aging) {
      stale.push_back(i);
    } else {
      (refs[i].urgency >= 2 ? urgent : others).push_back(i);
    }
  }
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const int c = ProactiveEngine::dueCompare(refs[a], refs[b]);
    return c != 0 ? c < 0 : a < b;
  };
  // Every stale nudge is shown: each open one, in order.
  std::erase_if(stale, [&](std::uint32_t i) { return !open(i); });
  std::sort(stale.begin(), stale.end(), before);
  // Of the others only the first few: the group is sorted in growing prefixes and only those
  // are asked whether they are settled (a ledger lookup each), not thousands of records.
  const auto firstOpen = [&](std::vector<std::uint32_t>& group, std::size_t n) {
    std::size_t kept = 0, sorted = 0;
    while (kept < n && sorted < group.size()) {
      const std::size_t upto = std::min(group.size(), sorted + std::max(2 * n, sorted));
      const auto at = [&](std::size_t i) { return group.begin() + static_cast<std::ptrdiff_t>(i); };
      std::partial_sort(at(sorted), at(upto), group.end(), before);
      for (; sorted < upto && kept < n; ++sorted)
        if (open(group[sorted])) group[kept++] = group[sorted];
    }
    group.resize(kept);
  };
  firstOpen(urgent, maxUrgent);
  firstOpen(others, maxOthers);
  NudgeSplit out;
  out.stale.reserve(stale.size());
  for (const auto i : stale) out.stale.push_back(ProactiveEngine::dueNudge(refs[i]));
  for (const auto* group : {&urgent, &others})
    for (const auto i : *group) out.work.push_back(ProactiveEngine::dueNudge(refs[i]));
  return out;
}

std::vector<WaitingItem> DayCardComposer::waitingItems(const DaySources& sources) {
  std::vector<WaitingItem> items;
  for (const auto& ref : unsnoozedWaiting(sources)) items.push_back(sources.partition.item(ref));
  return items;
}

std::vector<WaitingRefs::Ref> DayCardComposer::unsnoozedWaiting(const DaySources& sources) {
  auto refs = sources.partition.waiting;
  if (sources.snoozedToday.empty()) return refs;
  std::string k;
  std::erase_if(refs, [&](const WaitingRefs::Ref& ref) {
    k.assign(sources.partition.space(ref)).append("|").append(sources.partition.description(ref));
    return sources.snoozedToday.count(k) > 0;
  });
  return refs;
}

DayCardComposer::NudgeSplit DayCardComposer::split(std::vector<Nudge> nudges) {
  NudgeSplit out;
  std::vector<Nudge> urgent, others;
  for (auto& n : nudges) {
    if (n.aging) {
      out.stale.push_back(std::move(n));
    } else if (n.urgency >= 2) {
      if (urgent.size() < maxUrgent) urgent.push_back(std::move(n));
    } else if (others.size() < maxOthers) {
      others.push_back(std::move(n));
    }
  }
  out.work = std::move(urgent);
  out.work.insert(out.work.end(), others.begin(), others.end());
  return out;
}

std::string DayCardComposer::dateText(const Nudge& nudge, const std::string& today) {
  using S = Nudge::Status;
  switch (nudge.status) {
    case S::overdue:
      return overdueLabel(nudge, today);
    case S::today:
      return "due today";
    case S::soon:
      return nudge.due ? "due " + ProactiveEngine::relativeDay(*nudge.due, today) : "due soon";
    case S::open:
      return nudge.due ? "due " + ProactiveEngine::relativeDay(*nudge.due, today) : "open";
    case S::quiet:
      return "gone quiet";
    case S::email:
      return "needs a reply";
  }
  return "";
}

std::string DayCardComposer::reasonLine(const Nudge& nudge, const std::string& today,
                                        const std::optional<ObligationCTA>& cta) {
  using S = Nudge::Status;
  std::string status;
  switch (nudge.status) {
    case S::overdue:
      status = "you owe this \u00b7 " + overdueLabel(nudge, today) + " \u00b7 ";
      break;
    case S::today:
      status = "you owe this \u00b7 due today \u00b7 ";
      break;
    case S::soon:
      status = "you owe this \u00b7 coming up \u00b7 ";
      break;
    case S::open:
      status = nudge.due ? "you owe this \u00b7 not urgent yet \u00b7 "
                         : "you owe this \u00b7 no deadline set \u00b7 ";
      break;
    case S::quiet:
      status = "you owe here and it's gone quiet \u00b7 ";
      break;
    case S::email:
      status = "an email is waiting on you \u00b7 ";
      break;
  }
  std::string hint = "click \u2192 show me";
  if (cta) {
    switch (cta->action.kind) {
      case ObligationAction::Case::draftReply:
        hint = "click \u2192 Lumo drafts the reply where you are";
        break;
      case ObligationAction::Case::openContext:
        hint = "click \u2192 pick up where you left off";
        break;
      case ObligationAction::Case::startWithScaffold:
        hint = "click \u2192 start it in context";
        break;
      case ObligationAction::Case::blockTime:
        hint = "click \u2192 block time on your calendar";
        break;
      case ObligationAction::Case::showEvidence:
        break;
    }
  }
  return status + hint;
}

BriefItem DayCardComposer::workRow(const Nudge& nudge, const std::string& today,
                                   const std::vector<std::string>& people, bool draftReady,
                                   const EvidenceEntry* evidence) {
  ObligationSignals signals;
  signals.description = nudge.description;
  signals.direction = "i_owe";
  signals.people = people;
  signals.spaceDisplay = nudge.company;
  const auto& citation = evidence ? evidence->citation : std::optional<JournalCitation>();
  if (citation) {
    signals.citationApp = citation->app;
    signals.citationBundleID = citation->bundleID;
    signals.citationTitle = citation->windowTitle;
  }
  bool openable = false;
  if (evidence && evidence->lastContext && evidence->lastContext->isActionable()) {
    openable = true;
  } else if (citation) {
    openable = OpenContextPlan::canOpen(citation->app, citation->bundleID, citation->windowTitle,
                                        std::nullopt, nudge.description);
  } else {
    openable = OpenContextPlan::canOpen(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        nudge.description);
  }
  const auto cta =
      ObligationRouter::cta(ObligationRouter::classify(signals), nudge.space, true, openable);
  BriefItem row;
  row.space = nudge.space;
  row.description = nudge.description;
  row.company = nudge.company;
  row.body = attributedBody(ProactiveEngine::clip(nudge.clause, bodyClip));
  row.dateText = dateText(nudge, today);
  const bool prefix = cta.kind == ObligationKind::replyToPerson && draftReady;
  row.reason = (prefix ? draftReadyPrefix : "") + reasonLine(nudge, today, cta);
  row.actLabel = cta.title;
  row.direction = "i_owe";
  if (evidence) {
    row.provenance = evidence->provenance;
    row.citation = evidence->citation;
    row.evidenceAt = evidence->evidenceAt;
    row.callOrigin = evidence->callOrigin;
    row.lastContext = evidence->lastContext;
  }
  return row;
}

BriefItem DayCardComposer::proposalRow(const StagedProposal& p, const AppNameLookup& appNames) {
  BriefItem row;
  row.space = p.space;
  row.description = p.commitment.description;
  row.company = p.display;
  row.body = attributedBody(ProactiveEngine::clip(p.commitment.description, bodyClip));
  row.reason = proposalReason;
  row.provenance = provenanceLabel(p.commitment.sourceFile, p.commitment.observedAt, appNames);
  row.evidenceAt = p.commitment.observedAt;
  row.direction = "i_owe";
  return row;
}

std::optional<CardSection> DayCardComposer::reviewSection(std::vector<BriefItem> rows,
                                                          const DayCardActions& actions) {
  // Without a way to keep and reject, staged proposals would be rows that lie.
  if (rows.empty() || !actions.keepProposal || !actions.rejectProposal) return std::nullopt;
  CardSection s;
  s.label = "Is this real?";
  s.subtitle = "Lumo staged these watching you \u2014 keep only what belongs";
  s.items = std::move(rows);
  s.onPrimary = actions.keepProposal;
  s.primaryVerb = "Kept";
  s.onDismiss = actions.rejectProposal;
  s.dismissVerb = "Not real";
  s.isDecision = true;
  return s;
}

namespace {

// The row actions of the work section and of "Today, in order".
void workActions(CardSection& s, const DayCardActions& a) {
  s.onPrimary = a.done;
  s.primaryVerb = "Done";
  s.onDismiss = a.dismiss;
  s.dismissVerb = "Dismissed";
  s.onSnooze = a.snooze;
  s.onAct = a.act;
  s.onCorrect = a.correct;
  s.onForgotten = a.forgotten;
  s.onOpenCallOrigin = a.openCallOrigin;
  s.refileTargets = a.refileTargets;
}

}  // namespace

std::optional<CardSection> DayCardComposer::workSection(std::vector<BriefItem> rows,
                                                        bool withReview,
                                                        const DayCardActions& actions) {
  if (rows.empty()) return std::nullopt;
  CardSection s;
  if (withReview) {
    s.label = "Needs you today";
    s.subtitle = "Confirmed work \u2014 act, defer, or mark done";
  }
  s.items = std::move(rows);
  workActions(s, actions);
  s.directionFlip = DirectionFlip{"Waiting on them \u2014 they owe this", "they_owe"};
  return s;
}

namespace {

// Makes the rows of `items` not `excluding` until `limit` are made, and counts the rest:
// the count needs only the keys, never the rows.
template <typename Item, typename MakeRow, typename SpaceAndDescription>
void fillBounded(CardSection& s, const std::vector<Item>& items,
                 const std::set<std::string>& excluding, std::size_t limit, MakeRow makeRow,
                 SpaceAndDescription spaceAndDescription) {
  s.items.reserve(std::min(items.size(), limit));
  // The ranked keys left out are a handful: each is matched against the two texts in place
  // (the cheapest tests first) rather than every item's key written out and looked up.
  const bool few = excluding.size() <= 8;
  const std::vector<std::string_view> keys =
      few ? std::vector<std::string_view>(excluding.begin(), excluding.end())
          : std::vector<std::string_view>();
  const auto isKeyOf = [](std::string_view key, std::string_view space,
                          std::string_view description) {
    return key.size() == space.size() + 1 + description.size() &&
           (description.empty() || key.back() == description.back()) && key[space.size()] == '|' &&
           key.substr(space.size() + 1) == description && key.substr(0, space.size()) == space;
  };
  // One bit per key left out, from its length and last two bytes: an item whose bit is
  // clear is no such key, and most items are told so by that one test.
  const auto bitOf = [](std::size_t size, std::string_view text) {
    const auto byte = [&](std::size_t back) {
      return static_cast<unsigned char>(text[text.size() - back]);
    };
    return std::uint64_t{1} << ((size * 7 + byte(1) * 31 + byte(2)) & 63);
  };
  std::uint64_t bits = 0;
  for (const auto& key : excluding)
    if (key.size() >= 2) bits |= bitOf(key.size(), key);
  std::string k;
  for (const auto& item : items) {
    if (!excluding.empty()) {
      const auto pair = spaceAndDescription(item);
      const std::string_view space = pair.first, description = pair.second;
      // A description that short is looked at in full.
      const bool maybe = description.size() < 2 ||
                         (bits & bitOf(space.size() + 1 + description.size(), description)) != 0;
      if (maybe && few) {
        if (std::any_of(keys.begin(), keys.end(),
                        [&](std::string_view key) { return isKeyOf(key, space, description); }))
          continue;
      } else if (maybe) {
        k.assign(space).append("|").append(description);
        if (excluding.count(k)) continue;
      }
    }
    if (s.items.size() < limit) {
      s.items.push_back(makeRow(item));
    } else {
      ++s.moreRows;
    }
  }
}

}  // namespace

std::optional<CardSection> DayCardComposer::staleSection(const std::vector<Nudge>& nudges,
                                                         const std::string& today,
                                                         const DayCardActions& actions,
                                                         const std::set<std::string>& excluding,
                                                         std::size_t limit) {
  CardSection s;
  fillBounded(
      s, nudges, excluding, limit,
      [&](const Nudge& n) {
        BriefItem row;
        row.space = n.space;
        row.description = n.description;
        row.company = n.company;
        row.body = attributedBody("Still real?  " + ProactiveEngine::clip(n.clause, staleClip));
        row.dateText = overdueLabel(n, today);
        row.reason = row.dateText + " and untouched \u00b7 keep re-dates it to today, or let it go";
        row.actLabel = "Keep \u21a9";
        return row;
      },
      [](const Nudge& n) {
        return std::pair<const std::string&, const std::string&>(n.space, n.description);
      });
  if (s.items.empty()) return std::nullopt;
  s.label = "Overdue a while";
  s.subtitle = "Keep it (moves to today), mark done, or let it go";
  s.onPrimary = actions.staleDone;
  s.primaryVerb = "Done";
  s.onDismiss = actions.staleLetGo;
  s.dismissVerb = "Let go";
  s.onAct = actions.keepStale;
  s.secondaryHeader = true;
  if (s.moreRows) s.onMore = actions.moreStale;
  return s;
}

BriefItem DayCardComposer::waitingRow(const WaitingItem& item) {
  // A day's items come unlabelled (see DaySources::partition); labels are made here.
  const std::optional<WaitingItem> labelled = item.promisedLabel.empty() && item.chaseCopy.empty()
                                                  ? std::optional(WaitingOn::label(item))
                                                  : std::nullopt;
  const WaitingItem& w = labelled ? *labelled : item;
  BriefItem row;
  row.space = w.space;
  row.description = w.description;
  row.company = w.display;
  row.body = attributedBody(w.prominent ? w.chaseCopy : capitalizeFirst(w.description));
  row.dateText = w.promisedLabel;
  row.reason = w.prominent
                   ? "they owe you this \u2014 click \u2192 Lumo drafts a chase to " + w.display
                   : "waiting on " + w.display + " \u2014 click \u2192 Lumo drafts a chase";
  row.actLabel = "Chase \u21a9";
  return row;
}

namespace {

// A filled waiting section with its label and verbs; none when it has no row.
std::optional<CardSection> waitingActions(CardSection s, const DayCardActions& actions) {
  if (s.items.empty()) return std::nullopt;
  s.label = "Waiting on them";
  s.subtitle = "What the other side promised \u2014 nudge or mark delivered";
  s.onPrimary = actions.markDelivered;
  s.primaryVerb = "Delivered";
  s.onDismiss = actions.markWaitingDismissed;
  s.dismissVerb = "Dismissed";
  s.onAct = actions.chase;
  s.secondaryHeader = true;
  s.onCorrect = actions.correct;
  s.directionFlip = DirectionFlip{"That's mine \u2014 I owe this", "i_owe"};
  s.directionFlipOnly = true;
  if (s.moreRows) s.onMore = actions.moreWaiting;
  return s;
}

}  // namespace

std::optional<CardSection> DayCardComposer::waitingSection(const std::vector<WaitingItem>& items,
                                                           const DayCardActions& actions,
                                                           const std::set<std::string>& excluding,
                                                           std::size_t limit) {
  CardSection s;
  fillBounded(s, items, excluding, limit, waitingRow, [](const WaitingItem& w) {
    return std::pair<const std::string&, const std::string&>(w.space, w.description);
  });
  return waitingActions(std::move(s), actions);
}

std::optional<CardSection> DayCardComposer::waitingSection(
    const WaitingRefs& refs, const std::vector<WaitingRefs::Ref>& waiting,
    const DayCardActions& actions, const std::set<std::string>& excluding, std::size_t limit) {
  CardSection s;
  fillBounded(
      s, waiting, excluding, limit,
      [&](const WaitingRefs::Ref& ref) { return waitingRow(refs.item(ref)); },
      [&](const WaitingRefs::Ref& ref) {
        return std::pair<const std::string&, const std::string&>(refs.space(ref),
                                                                 refs.description(ref));
      });
  return waitingActions(std::move(s), actions);
}

std::optional<CardSection> DayCardComposer::recentCallSection(const std::vector<CallRecord>& calls,
                                                              TimePoint now,
                                                              const std::string& timeZone,
                                                              const DayCardActions& actions) {
  const auto recent = MorningCallLine::recent(calls, now, recentCallCap);
  if (recent.empty()) return std::nullopt;
  CardSection s;
  for (const auto& call : recent) {
    const auto line = MorningCallLine::text(call, now, timeZone);
    BriefItem row;
    // The start is the call's identity: reopening looks the record up by it.
    row.space = call.startedAt;
    row.description = line;
    row.body =
        StyledText{line, 0, {{0, line.size(), {12.5, FontWeight::regular, PaletteColor::white62}}}};
    row.reason = line + " \u00b7 click \u2192 reopen the call summary";
    s.items.push_back(std::move(row));
  }
  // Informational rows: their verbs are empty and resolve nothing.
  s.onPrimary = [](const BriefItem&) {};
  s.onDismiss = [](const BriefItem&) {};
  s.onAct = actions.reopenCall;
  s.isInfo = true;
  return s;
}

std::optional<CardSection> DayCardComposer::promiseSection(
    const std::optional<PromiseSection>& promises, const DayCardActions& actions) {
  if (!promises || promises->rows.empty() || !actions.promiseDone || !actions.promiseDrop)
    return std::nullopt;
  CardSection s;
  s.label = promises->label;
  for (const auto& p : promises->rows) {
    BriefItem row;
    row.space = p.space;
    row.description = p.description;
    row.company = p.company;
    row.body = attributedBody(p.body);
    row.dateText = p.dateText;
    row.reason = p.reason;
    row.provenance = p.provenance;
    row.actLabel = p.cta.title;
    row.direction = p.direction;
    s.items.push_back(std::move(row));
  }
  // The card hands back rows; the watch wants the row it made.
  const auto with = [rows = promises->rows](std::function<void(const PromiseRow&)> verb) {
    return [rows, verb](const BriefItem& item) {
      for (const auto& r : rows) {
        if (r.space != item.space || r.description != item.description) continue;
        verb(r);
        return;
      }
    };
  };
  s.onPrimary = with(actions.promiseDone);
  s.primaryVerb = promises->primaryVerb;
  s.onDismiss = with(actions.promiseDrop);
  s.dismissVerb = promises->dismissVerb;
  s.onAct = actions.act;
  return s;
}

TriageIndex DayCardComposer::triageRankIndex(
    const std::map<std::string, std::vector<StoredCommitment>>& commitments) {
  TriageIndex index;
  std::size_t total = 0;
  for (const auto& entry : commitments) total += entry.second.size();
  index.reserve(total);
  for (const auto& [space, items] : commitments) {
    for (const auto& c : items) {
      index[key(space, c.description)] = {c.dueDate, c.observedAt,
                                          c.lastContext && c.lastContext->isActionable()};
    }
  }
  return index;
}

std::optional<CardSection> DayCardComposer::filteredSection(
    std::optional<CardSection> section, const std::set<std::string>& excluding) {
  if (!section) return std::nullopt;
  std::erase_if(section->items, [&](const BriefItem& item) {
    return excluding.count(key(item.space, item.description)) > 0;
  });
  if (section->items.empty()) return std::nullopt;
  return section;
}

namespace {

// What orders triage inputs before their keys: score, then a calendar due day before none
// and the earlier first, then an observed time before none and the later first.
struct Coarse {
  int score = 0;
  const std::string* due = nullptr;
  const std::string* observed = nullptr;
};

Coarse coarseOf(const Candidate& candidate, const TriagePlan::Scorer& score) {
  const FactsRef& facts = candidate.facts;
  Coarse c;
  if (facts.found() && *facts.due && WaitingOn::isCalendarDate(**facts.due)) c.due = &**facts.due;
  if (facts.found() && *facts.observedAt) c.observed = &**facts.observedAt;
  // The score as the triage gives it, from the input's parts.
  c.score = score(c.due, candidate.direction, facts.openable);
  return c;
}

bool coarseBefore(const Coarse& a, const Coarse& b) {
  if (a.score != b.score) return a.score > b.score;
  if ((a.due != nullptr) != (b.due != nullptr)) return a.due != nullptr;
  if (a.due && *a.due != *b.due) return *a.due < *b.due;
  if ((a.observed != nullptr) != (b.observed != nullptr)) return a.observed != nullptr;
  return a.observed && *a.observed > *b.observed;
}

// "Today, in order": the candidates (one per key, with their facts) ranked, the top rows
// made; `rankedKeys` gets their keys.
std::optional<CardSection> todayInOrder(std::vector<Candidate> candidates, const std::string& today,
                                        const DayCardActions& actions,
                                        std::set<std::string>& rankedKeys,
                                        const WaitingRefs* refs = nullptr,
                                        std::size_t unlisted = 0) {
  // Only a candidate that could be among the first ranked becomes a triage input: those
  // not worse than the last of the first `topCap` by score, due day and observed time (the
  // key breaks only ties among those).
  const std::size_t count = candidates.size();
  std::vector<Candidate> rankable;
  if (count > TriagePlan::topCap) {
    const TriagePlan::Scorer score(today);
    std::vector<Coarse> coarse(count);
    for (std::size_t i = 0; i < count; ++i) coarse[i] = coarseOf(candidates[i], score);
    // The first `topCap` in one pass, kept in order: most candidates lose to the last of
    // them at once (a selection over thousands of near-equal ones compares far more).
    std::array<const Coarse*, TriagePlan::topCap> best{};
    std::size_t filled = 0;
    for (const auto& c : coarse) {
      if (filled == best.size() && !coarseBefore(c, *best.back())) continue;
      std::size_t at = std::min(filled, best.size() - 1);
      for (; at > 0 && coarseBefore(c, *best[at - 1]); --at) best[at] = best[at - 1];
      best[at] = &c;
      filled = std::min(filled + 1, best.size());
    }
    const Coarse& last = *best.back();
    std::vector<Candidate> tied;  // with the last: only their keys tell them apart
    for (std::size_t i = 0; i < count; ++i) {
      if (coarseBefore(coarse[i], last)) {
        rankable.push_back(candidates[i]);
      } else if (!coarseBefore(last, coarse[i])) {
        tied.push_back(candidates[i]);
      }
    }
    // A day of thousands ties hundreds at the cut. While their keys are ASCII (each its own
    // normal form) the triage orders them as their texts sort, so only the first `topCap`
    // of them can rank.
    const bool ascii = std::all_of(tied.begin(), tied.end(), [](const Candidate& c) {
      return text::isAscii(c.space()) && text::isAscii(c.description());
    });
    if (ascii && tied.size() > TriagePlan::topCap) {
      sortByKey(tied);
      tied.resize(TriagePlan::topCap);
    }
    rankable.insert(rankable.end(), tied.begin(), tied.end());
  } else {
    rankable = std::move(candidates);
  }
  // In key order, as the triage breaks ties of equal normal forms by input order.
  sortByKey(rankable);
  std::vector<TriageInput> inputs;
  inputs.reserve(rankable.size());
  for (const auto& c : rankable) {
    TriageInput input{
        c.space(),    c.company(), c.description(), std::string(c.direction), std::nullopt,
        std::nullopt, false};
    if (c.facts.found()) {
      input.dueDate = *c.facts.due;
      input.observedAt = *c.facts.observedAt;
      input.openable = c.facts.openable;
    }
    inputs.push_back(std::move(input));
  }
  const auto ranked = TriagePlan::top(inputs, today, TriagePlan::topCap);
  if (ranked.empty()) return std::nullopt;
  // A row is made (or copied) only once it is ranked.
  const auto rowOf = [&](const TriageInput& input) {
    Candidate probe;
    probe.space_ = &input.space;
    probe.description_ = &input.description;
    const auto it = std::lower_bound(rankable.begin(), rankable.end(), probe, keyBefore);
    BriefItem row = it->row ? *it->row : DayCardComposer::waitingRow(refs->item(*it->waiting));
    row.direction = it->direction;
    return row;
  };
  CardSection s;
  s.label = "Today, in order";
  const auto shown = ranked.size();
  const auto below = count + unlisted - shown;
  s.subtitle = below == 0 ? "Your most-pressing across every context, ranked"
                          : "Your top " + std::to_string(shown) +
                                " across every context \u2014 the rest of today (" +
                                std::to_string(below) + ") is below";
  for (const auto& r : ranked) {
    rankedKeys.insert(r.key());
    s.items.push_back(rowOf(r.input));
  }
  workActions(s, actions);
  // Acting on something the other side owes chases it.
  s.onAct = [act = actions.act, chase = actions.chase](const BriefItem& item) {
    const auto& run = item.direction == "they_owe" ? chase : act;
    if (run) run(item);
  };
  return s;
}

void addRows(std::vector<Candidate>& candidates, const std::optional<CardSection>& s,
             const char* direction) {
  if (!s) return;
  for (const auto& row : s->items) candidates.push_back(Candidate::of(row, direction));
}

}  // namespace

std::vector<CardSection> DayCardComposer::compose(
    std::optional<CardSection> recentCall, std::optional<CardSection> review,
    std::optional<CardSection> work, std::optional<CardSection> stale,
    std::optional<CardSection> promise, std::optional<CardSection> waiting,
    const std::string& today, const TriageIndex& index, const DayCardActions& actions) {
  std::vector<Candidate> candidates;
  addRows(candidates, work, "i_owe");
  addRows(candidates, waiting, "they_owe");
  keepLastOfEachKey(candidates);
  for (auto& c : candidates) {
    const auto it = index.find(key(c.space(), c.description()));
    if (it != index.end()) c.facts = {&it->second.due, &it->second.observedAt, it->second.openable};
  }
  std::set<std::string> rankedKeys;
  auto ranked = todayInOrder(std::move(candidates), today, actions, rankedKeys);
  std::vector<CardSection> sections;
  for (auto* s : {&recentCall, &review, &ranked}) {
    if (*s) sections.push_back(std::move(**s));
  }
  if (auto w = filteredSection(std::move(work), rankedKeys)) sections.push_back(std::move(*w));
  if (auto st = filteredSection(std::move(stale), rankedKeys)) sections.push_back(std::move(*st));
  if (promise) sections.push_back(std::move(*promise));
  if (auto wt = filteredSection(std::move(waiting), rankedKeys)) sections.push_back(std::move(*wt));
  return sections;
}

std::string DayCardComposer::greeting(int hour) {
  if (hour < 12) return "Good morning";
  if (hour < 18) return "Good afternoon";
  return "Good evening";
}

std::string DayCardComposer::endStateDateString(TimePoint now) {
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::tzset();
  localtime_r(&t, &local);
  return std::string(kDays[local.tm_wday]) + ", " + *shortMonthDay(formatIso(now));
}

DayCardPlan DayCardComposer::plan(
    const DaySources& sources, const std::vector<StagedProposal>& proposals, TimePoint now,
    const DayCardActions& actions,
    const std::function<std::vector<std::string>(const std::string&)>& people,
    const std::function<bool(const std::string&)>& draftReady, const AppNameLookup& appNames,
    const EvidenceIndex* evidence, std::optional<CardSection> promise,
    std::optional<CardSection> recentCall, const DayCardPages& pages,
    const DayCardUnlisted& unlisted) {
  DayCardPlan plan;
  const auto& today = sources.today;
  std::vector<BriefItem> proposalRows;
  for (const auto& p : proposals) proposalRows.push_back(proposalRow(p, appNames));
  auto review = reviewSection(std::move(proposalRows), actions);
  plan.proposalCount = review ? static_cast<int>(review->items.size()) : 0;

  const auto nudges = openSplit(sources);
  std::vector<BriefItem> workRows;
  for (const auto& n : nudges.work) {
    const EvidenceEntry* found = nullptr;
    if (evidence) {
      const auto it = evidence->find(key(n.space, n.description));
      if (it != evidence->end()) found = &it->second;
    }
    workRows.push_back(workRow(n, today, people ? people(n.space) : std::vector<std::string>{},
                               draftReady && draftReady(n.space), found));
  }
  plan.workCount = static_cast<int>(workRows.size());
  plan.workNudges = nudges.work;
  const auto waitingAll = unsnoozedWaiting(sources);

  plan.endStateDate = endStateDateString(now);
  if (!review && workRows.empty() && !promise && waitingAll.empty() && nudges.stale.empty()) {
    plan.empty = true;
    plan.title = greeting(localHour(now));
    return plan;
  }
  // Every open work and waiting row is ranked; of the waiting ones only those ranked or on
  // the first page are made.
  std::vector<Candidate> candidates;
  candidates.reserve(workRows.size() + waitingAll.size());
  for (const auto& row : workRows) candidates.push_back(Candidate::of(row, "i_owe"));
  for (const auto& ref : waitingAll) candidates.push_back(Candidate::of(sources.partition, ref));
  auto unique = uniqueWithRecordFacts(sources.commitments, candidates);
  if (!unique) {
    keepLastOfEachKey(candidates);
    factsByWrittenKey(sources.commitments, candidates);
    unique = std::move(candidates);
  }
  std::set<std::string> rankedKeys;
  auto ranked = todayInOrder(std::move(*unique), today, actions, rankedKeys, &sources.partition,
                             unlisted.waiting);
  std::erase_if(workRows, [&](const BriefItem& row) { return rankedKeys.count(row.key()) > 0; });
  auto work = workSection(std::move(workRows), review.has_value(), actions);
  auto stale = staleSection(nudges.stale, today, actions, rankedKeys, pages.stale);
  auto waiting = waitingSection(sources.partition, waitingAll, actions, rankedKeys, pages.waiting);
  // The rows left out follow the ones shown (a section they would extend holds a full page).
  if (stale && unlisted.stale) {
    stale->moreRows += unlisted.stale;
    stale->onMore = actions.moreStale;
  }
  if (waiting && unlisted.waiting) {
    waiting->moreRows += unlisted.waiting;
    waiting->onMore = actions.moreWaiting;
  }
  for (auto* s : {&recentCall, &review, &ranked, &work, &stale, &promise, &waiting}) {
    if (*s) plan.sections.push_back(std::move(**s));
  }
  plan.title = greeting(localHour(now)) + DayCardTitle::tail(plan.workCount, plan.proposalCount);
  plan.footer = footer;
  return plan;
}

namespace {

// What shownBySpace and shownTogether keep: the first rows of each space, or of all of them.
std::map<std::string, SpaceShown> shownBy(const DaySources& sources, const DayCardPages& pages,
                                          bool together,
                                          std::map<std::string, SpaceOrder>* orders = nullptr) {
  using C = DayCardComposer;
  struct Marks {
    const std::vector<StoredCommitment>* items = nullptr;
    std::vector<bool> kept;
  };
  // The rows whose first ones are kept: each space's own, or all of them together.
  struct Unit {
    std::vector<std::uint32_t> stale, urgent, others;  // open nudges, in the card's order
    std::vector<WaitingRefs::Ref> waiting;             // in the card's order
  };
  std::map<const std::string*, Marks> bySpace;
  std::map<const std::string*, Unit> units;
  const auto unitOf = [&](const std::string* space) -> Unit& {
    return units[together ? nullptr : space];
  };
  std::map<std::string, SpaceShown> out;
  for (const auto& [id, items] : sources.commitments) {
    auto& m = bySpace[&id];
    m.items = &items;
    m.kept.assign(items.size(), false);
    // Records sharing a description share a key: whichever shows, its facts come from the
    // last of them, and a row of one hides the others.
    std::unordered_map<std::string_view, std::uint32_t> seen;
    for (const auto& c : items) ++seen[c.description];
    for (std::size_t i = 0; i < items.size(); ++i)
      if (seen[items[i].description] > 1) m.kept[i] = true;
  }
  const auto keep = [&](const std::string* space, const StoredCommitment* c) {
    auto& m = bySpace.at(space);
    m.kept[static_cast<std::size_t>(c - m.items->data())] = true;
  };
  const auto isKept = [&](const std::string* space, const StoredCommitment* c) {
    const auto& m = bySpace.at(space);
    return m.kept[static_cast<std::size_t>(c - m.items->data())];
  };

  // The nudges, as openSplit orders and filters them, each unit's own first rows.
  std::vector<std::string> displays;
  for (const auto& entry : sources.commitments) displays.push_back(sources.display(entry.first));
  const OwedRecords owedRecords(sources);
  const auto owes = owedRecords.owes();
  const auto refs = ProactiveEngine::dueRefs(sources.commitments, displays, sources.today,
                                             sources.aging.staleAfterDays, owes);
  Settled settled{sources, {}};
  for (std::uint32_t i = 0; i < refs.size(); ++i) {
    if (settled(*refs[i].space, refs[i].commitment->description)) continue;
    auto& u = unitOf(refs[i].space);
    (refs[i].aging ? u.stale : refs[i].urgency >= 2 ? u.urgent : u.others).push_back(i);
  }
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const int c = ProactiveEngine::dueCompare(refs[a], refs[b]);
    return c != 0 ? c < 0 : a < b;
  };
  // At most this many of a unit's rows are hidden by the ranking.
  const std::size_t ranked = TriagePlan::topCap;
  for (auto& entry : units) {
    // A named reference, not a structured binding: lambdas below capture it.
    auto& u = entry.second;
    for (auto* group : {&u.stale, &u.urgent, &u.others})
      std::sort(group->begin(), group->end(), before);
    const auto keepFirst = [&](const std::vector<std::uint32_t>& group, std::size_t n) {
      for (std::size_t i = 0; i < group.size() && i < n; ++i)
        keep(refs[group[i]].space, refs[group[i]].commitment);
    };
    keepFirst(u.stale, pages.stale + ranked);
    keepFirst(u.urgent, C::maxUrgent);
    keepFirst(u.others, C::maxOthers);
  }

  // The waiting rows in the card's order, and each unit's first by the ranking.
  const auto spaceOf = [&](const WaitingRefs::Ref& ref) {
    return sources.partition.spaces[ref.space].id;
  };
  for (const auto& ref : C::unsnoozedWaiting(sources)) unitOf(spaceOf(ref)).waiting.push_back(ref);
  for (auto& entry : units) {
    const auto& refsOf = entry.second.waiting;
    for (std::size_t i = 0; i < refsOf.size() && i < pages.waiting + ranked; ++i)
      keep(spaceOf(refsOf[i]), refsOf[i].commitment);
    // One input per key, with the facts of its space's last record of that description,
    // in key order within each space.
    std::map<const std::string*, std::map<std::string_view, const WaitingRefs::Ref*>> byKey;
    for (const auto& ref : refsOf) byKey[spaceOf(ref)][ref.commitment->description] = &ref;
    std::vector<TriageInput> inputs;
    for (const auto& [space, byDescription] : byKey) {
      std::unordered_map<std::string_view, const StoredCommitment*> lastOf;
      for (const auto& c : *bySpace.at(space).items) lastOf[c.description] = &c;
      for (const auto& [description, ref] : byDescription) {
        const StoredCommitment& last = *lastOf.at(description);
        inputs.push_back({*space, sources.partition.display(*ref), std::string(description),
                          "they_owe", last.dueDate, last.observedAt,
                          last.lastContext && last.lastContext->isActionable()});
      }
    }
    // Every record of a ranked key: only the ranked rows' own spaces are walked.
    for (const auto& r : TriagePlan::top(inputs, sources.today, ranked)) {
      auto& m = bySpace.at(&sources.commitments.find(r.input.space)->first);
      for (std::size_t i = 0; i < m.items->size(); ++i)
        if ((*m.items)[i].description == r.input.description) m.kept[i] = true;
    }
  }

  for (const auto& [space, m] : bySpace) {
    SpaceShown& shown = out[*space];
    for (std::uint32_t i = 0; i < m.kept.size(); ++i)
      if (m.kept[i]) shown.records.push_back(i);
  }
  for (const auto& entry : units) {
    const auto& u = entry.second;
    for (const auto i : u.stale)
      if (!isKept(refs[i].space, refs[i].commitment)) ++out[*refs[i].space].unlisted.stale;
    for (const auto& ref : u.waiting)
      if (!isKept(spaceOf(ref), ref.commitment)) ++out[*spaceOf(ref)].unlisted.waiting;
  }
  if (orders) {
    const auto indexOf = [&](const std::string* space, const StoredCommitment* c) {
      return static_cast<std::uint32_t>(c - bySpace.at(space).items->data());
    };
    for (const auto& [id, items] : sources.commitments) (*orders)[id];
    for (const auto& entry : units) {
      const auto& u = entry.second;
      for (const auto i : u.stale)
        (*orders)[*refs[i].space].stale.push_back(indexOf(refs[i].space, refs[i].commitment));
      for (const auto& ref : u.waiting) {
        auto& order = (*orders)[*spaceOf(ref)];
        order.waiting.push_back(indexOf(spaceOf(ref), ref.commitment));
        order.prominent.push_back(ref.prominent);
      }
    }
    for (auto& entry : *orders) {
      entry.second.stale.shrink_to_fit();
      entry.second.waiting.shrink_to_fit();
      entry.second.prominent.shrink_to_fit();
    }
  }
  return out;
}

}  // namespace

std::map<std::string, SpaceShown> DayCardComposer::shownBySpace(
    const DaySources& sources, const DayCardPages& pages,
    std::map<std::string, SpaceOrder>* orders) {
  return shownBy(sources, pages, false, orders);
}

std::map<std::string, SpaceShown> DayCardComposer::shownTogether(const DaySources& sources,
                                                                 const DayCardPages& pages) {
  return shownBy(sources, pages, true);
}

DayCardComposer::FirstRows DayCardComposer::firstRows(const std::vector<SpaceRun>& runs,
                                                      std::size_t stale, std::size_t waiting,
                                                      const RecordAt& recordAt,
                                                      const std::string& today,
                                                      int staleAfterDays) {
  FirstRows out;
  // Each run's head: its place in the run and its record, made when it comes up. Heads
  // stay where they are (a due reference points into its record); the heap holds runs.
  struct Head {
    std::size_t at = 0;
    StoredCommitment record;
    ProactiveEngine::DueRef due;
    WaitingItem item;  // what orders a waiting row
  };
  std::vector<Head> heads(runs.size());
  std::vector<std::size_t> heap;
  const auto merge = [&](auto list, std::size_t n, const auto& made, const auto& after,
                         auto& taken) {
    heap.clear();
    for (std::size_t r = 0; r < runs.size(); ++r) {
      heads[r].at = 0;
      if (n == 0 || (runs[r].order->*list).empty()) continue;
      made(r);
      heap.push_back(r);
    }
    std::make_heap(heap.begin(), heap.end(), after);
    while (taken.size() < n && !heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), after);
      const std::size_t r = heap.back();
      const auto& order = runs[r].order->*list;
      taken.emplace_back(r, order[heads[r].at]);
      if (++heads[r].at < order.size()) {
        made(r);
        std::push_heap(heap.begin(), heap.end(), after);
      } else {
        heap.pop_back();
      }
    }
  };
  // Stale rows: scan's order (dueCompare), ties by the space's place, as the card sorts.
  merge(
      &SpaceOrder::stale, stale,
      [&](std::size_t r) {
        auto& h = heads[r];
        h.record = recordAt(r, runs[r].order->stale[h.at]);
        h.due =
            ProactiveEngine::dueRef(*runs[r].id, *runs[r].display, h.record, today, staleAfterDays);
      },
      [&](std::size_t a, std::size_t b) {
        const int c = ProactiveEngine::dueCompare(heads[a].due, heads[b].due);
        return c != 0 ? c > 0 : a > b;
      },
      out.stale);
  // Waiting rows: WaitingOn::order, whose space comes before any tie.
  merge(
      &SpaceOrder::waiting, waiting,
      [&](std::size_t r) {
        auto& h = heads[r];
        h.record = recordAt(r, runs[r].order->waiting[h.at]);
        h.item.space = *runs[r].id;
        h.item.description = h.record.description;
        h.item.dueDate = h.record.dueDate;
        h.item.prominent = runs[r].order->prominent[h.at];
      },
      [&](std::size_t a, std::size_t b) {
        if (WaitingOn::order(heads[b].item, heads[a].item)) return true;
        return !WaitingOn::order(heads[a].item, heads[b].item) && a > b;
      },
      out.waiting);
  return out;
}

}  // namespace lumo
