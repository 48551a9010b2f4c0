#include "kit/ui-models/NudgeDigest.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>

#include "kit/base/Text.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/DaySourceFiles.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLinesPerGroup = NotchWiring::briefRows + NotchWiring::spareRows;
// Open lines kept per group: as many again in reserve, so that verdicts on shown rows are
// met from them without reading the space again.
constexpr std::size_t kKeptPerGroup = 2 * kLinesPerGroup;

std::string canonical(std::string_view text) {
  return text::isAscii(text) ? std::string(text) : LedgerText::canonical(text);
}

std::uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The space a commitment key belongs to: its text before the first "|".
std::string_view spaceOf(std::string_view key) { return key.substr(0, key.find('|')); }

void sortUnique(std::vector<std::uint64_t>& hashes) {
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

bool holds(const std::vector<std::uint64_t>& sorted, std::uint64_t hash) {
  return std::binary_search(sorted.begin(), sorted.end(), hash);
}

}  // namespace

NudgeDigest::Line::Line(const Nudge& nudge, std::string_view space, std::string_view company)
    : urgency_(nudge.urgency) {
  if (nudge.clause != nudge.description) own_ |= 1;
  if (nudge.space != space) own_ |= 2;
  if (nudge.company != company) own_ |= 4;
  const std::string_view parts[5] = {nudge.description, (own_ & 1) ? nudge.clause : "",
                                     nudge.headline, (own_ & 2) ? nudge.space : "",
                                     (own_ & 4) ? nudge.company : ""};
  std::size_t size = nudge.detail.size();
  for (const auto part : parts) size += part.size();
  packed_.reserve(size);
  for (std::size_t i = 0; i < 5; ++i) {
    packed_ += parts[i];
    if (i == 2) packed_ += nudge.detail;
    ends_[i] = static_cast<std::uint32_t>(packed_.size());
  }
}

std::string_view NudgeDigest::Line::part(std::size_t i) const {
  const std::uint32_t from = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(packed_).substr(from, ends_[i] - from);
}

std::string_view NudgeDigest::Line::clause() const { return (own_ & 1) ? part(1) : description(); }

std::string_view NudgeDigest::Line::space(std::string_view spaces) const {
  return (own_ & 2) ? part(3) : spaces;
}

std::string_view NudgeDigest::Line::company(std::string_view spaces) const {
  return (own_ & 4) ? part(4) : spaces;
}

std::string NudgeDigest::ledgerStamp(const Workspace& workspace) {
  const fs::path agent = workspace.agentDir();
  return DaySourceFiles::stampOf({agent / "commitment-resolutions.json", agent / "snoozed.json"});
}

NudgeDigest::Pass NudgeDigest::update(const Workspace& workspace, const WaitingOnConfig& waiting,
                                      const AgingConfig& aging, TimePoint now) {
  Pass pass;
  const std::string today = localDayKey(now);
  const fs::path agent = workspace.agentDir();
  // Everything every space's nudges depend on besides its own files and the ledgers. The
  // store's files name no space: a change there reads every space again.
  std::string stamp = today + "|" + std::to_string(waiting.nudgeAfterDays) + "|" +
                      std::to_string(aging.staleAfterDays);
  for (const auto& alias : waiting.operatorAliases) stamp += "|" + alias;
  stamp += "|" + agent.string();
  const bool agentFiles = agentFiles_.same(
      {agent / "store.json", agent / "brain.db", agent / "brain.db-wal", agent / "USER.md"});
  if (stamp != stamp_ || !agentFiles) {
    pass.whole = true;
    spaces_.clear();
    ledgers_ = KeptFiles{};
    stamp_ = std::move(stamp);
    operatorName_ = workspace.operatorName();
  }

  // Versions are taken before the files are read: a write during the read shows next time.
  std::vector<std::string> moved, undone;
  const std::vector<fs::path> ledgerFiles = {agent / "commitment-resolutions.json",
                                             agent / "snoozed.json"};
  if (!ledgers_.same(ledgerFiles)) {
    pass.ledgers = true;
    readLedgers(workspace, today, moved, undone);
  }
  ledgerStamp_ = ledgers_.text(ledgerFiles);
  const auto among = [](const std::vector<std::string>& sorted, const std::string& id) {
    return std::binary_search(sorted.begin(), sorted.end(), canonical(id));
  };

  // The spaces to look at: on a whole look every folder, else the kept spaces and the
  // folders the watch saw change (new ones among them). A kept space whose folder nothing
  // touched keeps its stamp unread: at rest no space costs a stat.
  if (!watch_ || watch_->spacesDir() != workspace.spacesDir())
    watch_ = std::make_unique<SpacesWatch>(workspace.spacesDir());
  const auto changes = watch_->take();
  const bool everyFolder = changes.everything || pass.whole;
  std::vector<std::string> ids;
  if (everyFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(workspace.spacesDir(), ec), end; !ec && it != end;
         it.increment(ec))
      ids.push_back(it->path().filename().string());
  } else {
    for (const auto& entry : spaces_) ids.push_back(entry.first);
    for (const auto& entry : changes.bySpace) ids.push_back(entry.first);
  }
  std::erase_if(ids, [](const std::string& id) { return !Workspace::isValidSpaceId(id); });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::map<std::string, Space> spaces;
  for (const auto& id : ids) {
    const auto seen = changes.bySpace.find(id);
    if (changes.everything || (seen != changes.bySpace.end() && seen->second.count("")))
      watch_->watchSpace(id);
    auto kept = spaces_.find(id);
    KeptFiles files;
    bool same = false;
    if (!everyFolder && seen == changes.bySpace.end() && kept != spaces_.end()) {
      same = true;
    } else {
      ++looks_;
      const fs::path dir = workspace.spaceDir(id);
      if (!FileStamp::of(dir / "SPACE.md")) continue;  // not a space (yet)
      if (kept != spaces_.end()) files = kept->second.files;
      same = files.same({dir / "SPACE.md", dir / "commitments.json"}) && kept != spaces_.end();
      if (same) kept->second.files = files;  // a version that settled is kept as settled
    }
    if (same) {
      // Its files as read: what the ledgers settle since is left out of what it keeps.
      const bool fresh = !among(moved, id) || (!among(undone, id) && refilter(id, kept->second));
      if (fresh) {
        spaces.emplace(id, std::move(kept->second));
        continue;
      }
    }
    if (kept != spaces_.end() && files.stamps.empty()) files = kept->second.files;
    Space& space = spaces[id];
    space.files = std::move(files);
    readSpace(workspace, id, space, waiting, aging, today);
    if (!pass.whole) pass.spaces.push_back(id);
  }
  // A removed space reads nothing, but its lines go.
  const bool listChanged = [&] {
    if (spaces.size() != spaces_.size()) return true;
    return !std::equal(spaces.begin(), spaces.end(), spaces_.begin(),
                       [](const auto& a, const auto& b) { return a.first == b.first; });
  }();
  spaces_ = std::move(spaces);
  if (!pass.unchanged() || listChanged) combine();
  return pass;
}

void NudgeDigest::readLedgers(const Workspace& workspace, const std::string& today,
                              std::vector<std::string>& moved, std::vector<std::string>& undone) {
  std::map<std::string, Settled> settled;
  try {
    const auto verdicts = ResolutionLedger(workspace).all();
    const ResolutionIndex latest(verdicts);
    for (const auto& verdict : verdicts) {
      // Each key once, by its latest verdict.
      if (latest.latest(verdict.key) != &verdict || !latest.isHidden(verdict.key, today)) continue;
      const std::string key = canonical(verdict.key);
      settled[std::string(spaceOf(key))].verdicts.push_back(hashOf(key));
    }
  } catch (const std::exception&) {
    // An unreadable ledger settles nothing.
  }
  try {
    for (const auto& key : SnoozeLedger(workspace).snoozedToday(today))
      settled[canonical(spaceOf(key))].snoozed.push_back(hashOf(key));
  } catch (const std::exception&) {
  }
  for (auto& [space, keys] : settled) {
    sortUnique(keys.verdicts);
    sortUnique(keys.snoozed);
  }
  // The spaces whose settled keys differ from the last decode's, and those that lost one.
  const Settled none;
  const auto lost = [](const std::vector<std::uint64_t>& was,
                       const std::vector<std::uint64_t>& is) {
    return !std::includes(is.begin(), is.end(), was.begin(), was.end());
  };
  const auto& previous = settled_->bySpace_;
  std::set<std::string> spaces;
  for (const auto& entry : settled) spaces.insert(entry.first);
  for (const auto& entry : previous) spaces.insert(entry.first);
  for (const auto& space : spaces) {
    const auto is = settled.find(space);
    const auto was = previous.find(space);
    const Settled& now = is == settled.end() ? none : is->second;
    const Settled& before = was == previous.end() ? none : was->second;
    if (now == before) continue;
    moved.push_back(space);
    if (lost(before.verdicts, now.verdicts) || lost(before.snoozed, now.snoozed))
      undone.push_back(space);
  }
  auto keys = std::make_shared<SettledKeys>();
  keys->bySpace_ = std::move(settled);
  settled_ = std::move(keys);
}

bool NudgeDigest::SettledKeys::isSettled(std::string_view space,
                                         std::string_view description) const {
  const auto found = bySpace_.find(canonical(space));
  if (found == bySpace_.end()) return false;
  const std::string key = Resolutions::key(space, description);
  return holds(&found->second, hashOf(canonical(key)), hashOf(key));
}

bool NudgeDigest::SettledKeys::holds(const Settled* keys, std::uint64_t canonicalHash,
                                     std::uint64_t exactHash) const {
  return keys != nullptr &&
         (lumo::holds(keys->snoozed, exactHash) || lumo::holds(keys->verdicts, canonicalHash));
}

bool NudgeDigest::settled(const std::string& space, const std::string& description) const {
  return settled_->isSettled(space, description);
}

bool NudgeDigest::refilter(const std::string& id, Space& space) const {
  std::erase_if(space.top, [&](const Line& line) {
    return settled(std::string(line.space(id)), std::string(line.description()));
  });
  std::size_t open[2] = {0, 0};
  for (const auto& line : space.top) ++open[line.urgency() > 1 ? 1 : 0];
  for (int group : {0, 1}) {
    if (space.more[group] && open[group] < kLinesPerGroup) return false;
  }
  const auto& bySpace = settled_->bySpace_;
  const auto found = bySpace.find(canonical(id));
  const Settled* keys = found == bySpace.end() ? nullptr : &found->second;
  space.urgent = 0;
  for (const auto hash : space.urgentKeys)
    if (!settled_->holds(keys, hash, hash)) ++space.urgent;
  for (const auto& [canonicalHash, exactHash] : space.urgentPairs)
    if (!settled_->holds(keys, canonicalHash, exactHash)) ++space.urgent;
  return true;
}

void NudgeDigest::readSpace(const Workspace& workspace, const std::string& id, Space& into,
                            const WaitingOnConfig& waiting, const AgingConfig& aging,
                            const std::string& today) {
  // The space alone, with no verdicts: its nudges as the whole workspace's read makes them
  // (a record settled today is left out below, as the ledgers' index leaves it out there).
  DaySources sources;
  sources.today = today;
  sources.displays[id] = workspace.spaceDisplay(id);
  auto& items = sources.commitments[id];
  try {
    items = MemoryStoreFactory::makeForReading(workspace)->commitments(id);
  } catch (const std::exception&) {
    // An unreadable space contributes nothing.
  }
  sources.waiting = waiting;
  sources.aging = aging;
  sources.operatorName = operatorName_;
  sources.partition = WaitingOn::partitionRefs(
      sources.commitments, [&sources](const std::string& space) { return sources.display(space); },
      sources.latest, today, waiting.nudgeAfterDays, operatorName_, waiting.operatorAliases);
  auto nudges = DayCardComposer::currentNudges(sources);
  into.top.clear();
  into.urgentKeys.clear();
  into.urgentPairs.clear();
  into.company = sources.display(id);
  into.more[0] = into.more[1] = false;
  std::size_t kept[2] = {0, 0};
  for (auto& nudge : nudges) {
    const int group = nudge.urgency > 1 ? 1 : 0;
    if (group == 1) {
      const std::string key = Resolutions::key(nudge.space, nudge.description);
      const std::string canonicalKey = canonical(key);
      if (canonicalKey == key)
        into.urgentKeys.push_back(hashOf(key));
      else
        into.urgentPairs.emplace_back(hashOf(canonicalKey), hashOf(key));
    }
    if (settled(nudge.space, nudge.description)) continue;
    if (kept[group] == kKeptPerGroup) {
      into.more[group] = true;
      continue;
    }
    ++kept[group];
    into.top.emplace_back(nudge, id, into.company);
  }
  into.top.shrink_to_fit();
  into.urgentKeys.shrink_to_fit();
  into.urgentPairs.shrink_to_fit();
  refilter(id, into);  // counts its open urgent nudges; every kept line is open
}

void NudgeDigest::combine() {
  struct Kept {
    const std::string* space;
    const Space* kept;
    const Line* line;
  };
  std::vector<Kept> lines;
  int urgent = 0;
  for (const auto& [id, space] : spaces_) {
    urgent += space.urgent;
    for (const auto& line : space.top) lines.push_back({&id, &space, &line});
  }
  // Scan order: higher urgency first, then headline + detail as plain text; ties keep their
  // places (spaces in id order, records in file order).
  std::stable_sort(lines.begin(), lines.end(), [](const Kept& a, const Kept& b) {
    if (a.line->urgency() != b.line->urgency()) return a.line->urgency() > b.line->urgency();
    return a.line->order() < b.line->order();
  });
  BriefNudges out;
  for (const Kept& k : lines) {
    NotchWiring::add(
        out,
        {std::string(k.line->space(*k.space)), std::string(k.line->company(k.kept->company)),
         std::string(k.line->clause()), k.line->urgency(), std::string(k.line->description())});
  }
  out.urgent = urgent;
  nudges_ = std::move(out);
  pushWorthy_ = urgent;
}

}  // namespace lumo
