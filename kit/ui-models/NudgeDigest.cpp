/*
 * Keeps the open nudges of the spaces between reads and works out again what a change touched. An
 * update compares the settings and agent files, follows the ledgers, and then decides for each
 * space whether its kept lines stand, need filtering or must be read anew. The ledgers come first
 * because both filtering and reading ask the settled keys they produce. A last step merges the
 * kept lines into the brief and sums the urgent counts, and is skipped when nothing changed.
 */
#include "kit/ui-models/NudgeDigest.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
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

// Nudges fall into two groups throughout: index 1 for urgency above 1, index 0 for the rest. Each
// group has its own limit.
constexpr std::size_t kLinesPerGroup = NotchWiring::briefRows + NotchWiring::spareRows;
// Open lines kept per group: as many again in reserve, so that verdicts on shown rows are
// met from them without reading the space again.
constexpr std::size_t kKeptPerGroup = 2 * kLinesPerGroup;

// ASCII text is returned as it stands, which spares the call into LedgerText; isSettled takes the
// same shortcut.
std::string canonical(std::string_view text) {
  return text::isAscii(text) ? std::string(text) : LedgerText::canonical(text);
}

// The flags byte of a kept urgent key.
constexpr unsigned char kCanonicalDigest = 1, kExactOwn = 2, kExactDigest = 4;
constexpr std::size_t kKeyHead = 6;  // the hash, the flags, the canonical text's length

// Appends the urgent key of `description` in `space` to `packed`, as Space::urgentKeys
// holds it.
void packUrgentKey(std::string& packed, std::string_view space, std::string_view description) {
  // A key is six head bytes, the canonical text, then the exact text if it has its own. With a
  // canonical text of 10 bytes and an exact one of 12 that makes 28 bytes, and refilter finds the
  // exact text at offset 16.
  const std::string key = Resolutions::key(space, description);
  const std::string canonicalKey = canonical(key);
  // Declared out here because the views returned by heldText may point into these buffers and are
  // read until the last append.
  std::string heldCanonical, heldExact;
  bool canonicalDigest = false, exactDigest = false;
  const std::string_view text = LatestVerdictTable::heldText(
      std::string_view(canonicalKey).substr(canonicalKey.find('|') + 1), heldCanonical,
      canonicalDigest);
  // An ASCII key equals its canonical form, so nothing more is stored and refilter uses the
  // canonical text for both lookups.
  const bool own = canonicalKey != key;
  const std::string_view exact =
      own ? LatestVerdictTable::heldText(description, heldExact, exactDigest) : std::string_view();
  const std::uint32_t hash = LatestVerdictTable::keyHash(canonicalKey);
  char head[kKeyHead];
  // Copied in the machine's own byte order; refilter reads it back the same way, and the key never
  // leaves memory.
  std::memcpy(head, &hash, sizeof hash);
  head[4] = static_cast<char>((canonicalDigest ? kCanonicalDigest : 0) | (own ? kExactOwn : 0) |
                              (exactDigest ? kExactDigest : 0));
  // One byte holds the length, so the held text must stay below 256 bytes. The exact text needs no
  // length: it runs to the key's end in urgentEnds.
  head[5] = static_cast<char>(text.size());  // at most kHeldText
  packed.append(head, kKeyHead);
  packed.append(text);
  packed.append(exact);
}

}  // namespace

NudgeDigest::Line::Line(const Nudge& nudge, std::string_view space, std::string_view company)
    : urgency_(nudge.urgency) {
  // A set bit means the line's value differs from the one it would fall back on: the description
  // for the clause, the holding space's id and name for the other two.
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
    // Joined to the headline under one end, so that order() can return both as a single view for
    // the sort.
    if (i == 2) packed_ += nudge.detail;
    // With a description of 4 bytes, a headline of 3, a detail of 5 and no values of its own, the
    // ends are 4, 4, 12, 12, 12.
    ends_[i] = static_cast<std::uint32_t>(packed_.size());
  }
}

// An empty part has the same end as the one before it. The view points into packed_, so it must
// not be used once the line is moved or destroyed.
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

// Stats the files as they are now. The text is comparable with ledgerStampRead() because update()
// joins the same two files in the same order.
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
  // With the folder in the stamp, a call for another workspace reads everything again.
  stamp += "|" + agent.string();
  // Asked in a statement of its own because same() also records the versions it finds. Inside the
  // || below it would be skipped when the stamp differs, and the next update would see the agent
  // files as changed.
  const bool agentFiles = agentFiles_.same(
      {agent / "store.json", agent / "brain.db", agent / "brain.db-wal", agent / "USER.md"});
  if (stamp != stamp_ || !agentFiles) {
    pass.whole = true;
    // With no kept spaces left, none can pass as unchanged below, so each one found is read.
    spaces_.clear();
    stamp_ = std::move(stamp);
    operatorName_ = workspace.operatorName();
  }

  // Versions are taken before the files are read: a write during the read shows next time.
  std::vector<std::uint32_t> moved, undone;
  // Forgetting the version makes readLedgers read the marks again. The verdicts are not reset:
  // they are followed from where they stood.
  if (pass.whole) snoozes_ = KeptStamp{};
  pass.ledgers = readLedgers(workspace, today, moved, undone);
  // Built from the versions just read and not from a new stat, so a write after the read makes
  // ledgerStamp() differ.
  ledgerStamp_ = KeptStamp::line(agent / "commitment-resolutions.json", verdicts_) +
                 KeptStamp::line(agent / "snoozed.json", snoozes_.version);
  // The lists hold hashes, so two ids may share one. That costs an unchanged space a needless
  // filter or read but cannot hide a change. The search relies on readLedgers having sorted them.
  const auto among = [](const std::vector<std::uint32_t>& sorted, const std::string& id) {
    return std::binary_search(sorted.begin(), sorted.end(), LatestVerdictTable::segmentHash(id));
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
    // With the error code, a spaces folder that is missing or cannot be opened lists as empty
    // instead of throwing.
    std::error_code ec;
    for (fs::directory_iterator it(workspace.spacesDir(), ec), end; !ec && it != end;
         it.increment(ec))
      ids.push_back(it->path().filename().string());
  } else {
    for (const auto& entry : spaces_) ids.push_back(entry.first);
    for (const auto& entry : changes.bySpace) ids.push_back(entry.first);
  }
  std::erase_if(ids, [](const std::string& id) { return !Workspace::isValidSpaceId(id); });
  // A kept space that also changed is in the list twice; unique drops only neighbours, so the sort
  // must come first.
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
      // Skipped before anything is put in the new map, so a kept space that lost its SPACE.md
      // drops out here as well.
      if (!FileStamp::of(dir / "SPACE.md")) continue;  // not a space (yet)
      if (kept != spaces_.end()) files = kept->second.files;
      // same() stands first so that it runs for a new space too and leaves the versions found in
      // files. They are taken before readSpace opens anything.
      same = files.same({dir / "SPACE.md", dir / "commitments.json"}) && kept != spaces_.end();
      if (same) kept->second.files = files;  // a version that settled is kept as settled
    }
    // In neither list, a space moves over as it is. In moved alone, refilter drops what was
    // settled since. In undone, it is read, because a line dropped earlier may be open again and
    // top no longer holds it.
    if (same) {
      // Its files as read: what the ledgers settle since is left out of what it keeps.
      const bool fresh = !among(moved, id) || (!among(undone, id) && refilter(id, kept->second));
      if (fresh) {
        // Moving the value out leaves its id in the old map, which the comparison of ids below
        // still needs.
        spaces.emplace(id, std::move(kept->second));
        continue;
      }
    }
    // Reached without a stat when the watch saw nothing but the ledgers force a read. The old
    // versions are carried over, as the read itself records none.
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
  // Runs after the new map is in place, since combine() reads spaces_. A removed space leaves the
  // pass unchanged, so the list of ids is asked as well.
  if (!pass.unchanged() || listChanged) combine();
  return pass;
}

bool NudgeDigest::readLedgers(const Workspace& workspace, const std::string& today,
                              std::vector<std::uint32_t>& moved,
                              std::vector<std::uint32_t>& undone) {
  auto followed = Settlements::verdictsNow(workspace);
  // The flag makes the first call count as a change whatever version it finds, even that of a
  // ledger not yet written.
  const bool verdicts = !verdictsRead_ || !followed.version.same(verdicts_);
  verdictsRead_ = true;
  verdicts_ = followed.version;
  const SnoozeLedger snoozeLedger(workspace);
  const auto snoozeVersion = snoozes_.now(snoozeLedger.url());
  const bool snoozes = !snoozes_.same(snoozeVersion);
  if (snoozes) snoozes_.keep(snoozeVersion);
  // Refers into the object settled_ holds, so each use of it has to come before settled_ is
  // replaced at the end.
  const auto& was = *settled_;
  // Returns with both lists empty and the settled keys untouched. Before the first decode today_
  // is empty, so the first call goes on.
  if (!verdicts && !snoozes && was.today_ == today) return false;

  auto keys = std::make_shared<SettledKeys>();
  keys->verdicts_ = verdicts ? std::move(followed.table) : was.verdicts_;
  keys->today_ = today;
  // A new day reads the marks again even if their file did not change, because the ledger is asked
  // for one day's marks.
  if (snoozes || was.today_ != today) {
    try {
      for (const auto& key : snoozeLedger.snoozedToday(today))
        keys->snoozed_.emplace_back(key, LatestVerdictTable::segmentHash(key));
    } catch (const std::exception&) {
      // Unreadable marks settle nothing.
      keys->snoozed_.clear();
    }
    // holds() searches this list by halves and set_difference below walks it in step with the old
    // one; both need it sorted.
    std::sort(keys->snoozed_.begin(), keys->snoozed_.end());
    for (const auto& mark : keys->snoozed_) {
      const auto bar = mark.first.find('|');
      if (bar == std::string::npos) continue;  // no urgent row's key
      std::string held;
      bool digest = false;
      const auto text =
          LatestVerdictTable::heldText(std::string_view(mark.first).substr(bar + 1), held, digest);
      keys->snoozedHeld_.push_back(
          SettledKeys::heldMark(std::string_view(mark.first).substr(0, bar), text, digest));
    }
    std::sort(keys->snoozedHeld_.begin(), keys->snoozedHeld_.end());
  } else {
    keys->snoozed_ = was.snoozed_;
    keys->snoozedHeld_ = was.snoozedHeld_;
  }
  // The spaces whose settled keys differ from the last read's, and those that lost one.
  LatestVerdictTable::compare(was.verdicts_, keys->verdicts_, today,
                              [&](std::uint32_t segment, bool wasHidden) {
                                moved.push_back(segment);
                                // Whatever enters undone has entered moved too, so update() may
                                // test moved first.
                                if (wasHidden) undone.push_back(segment);
                              });
  // If the marks were a and b and are now b and c, a is lost and c gained. A gained mark can only
  // close lines, so filtering will do; a lost one may open a line and forces a read.
  std::vector<std::pair<std::string, std::uint32_t>> lost, gained;
  std::set_difference(was.snoozed_.begin(), was.snoozed_.end(), keys->snoozed_.begin(),
                      keys->snoozed_.end(), std::back_inserter(lost));
  std::set_difference(keys->snoozed_.begin(), keys->snoozed_.end(), was.snoozed_.begin(),
                      was.snoozed_.end(), std::back_inserter(gained));
  for (const auto& mark : lost) {
    moved.push_back(mark.second);
    undone.push_back(mark.second);
  }
  for (const auto& mark : gained) moved.push_back(mark.second);
  for (auto* segments : {&moved, &undone}) {
    std::sort(segments->begin(), segments->end());
    segments->erase(std::unique(segments->begin(), segments->end()), segments->end());
  }
  // From here on `was` may refer to a destroyed object, unless a surface still holds the old keys.
  settled_ = std::move(keys);
  return true;
}

bool NudgeDigest::SettledKeys::isSettled(std::string_view space,
                                         std::string_view description) const {
  const std::string key = Resolutions::key(space, description);
  if (text::isAscii(key)) return holds(key, key);
  return holds(LedgerText::canonical(key), key);
}

// Marks match the exact spelling, verdicts the canonical one. A row stored decomposed is thus
// settled by a verdict in the composed spelling but not by a "not today" mark in it.
bool NudgeDigest::SettledKeys::holds(std::string_view canonicalKey,
                                     std::string_view exactKey) const {
  const auto mark = std::lower_bound(snoozed_.begin(), snoozed_.end(), exactKey,
                                     [](const std::pair<std::string, std::uint32_t>& m,
                                        std::string_view k) { return m.first < k; });
  if (mark != snoozed_.end() && mark->first == exactKey) return true;
  return verdicts_.hidesCanonical(canonicalKey, today_);
}

// "acme|Send the deck" becomes "acme|tSend the deck". The letter keeps a short text from matching
// a digest that happens to have the same bytes.
std::string NudgeDigest::SettledKeys::heldMark(std::string_view space, std::string_view text,
                                               bool digest) {
  std::string mark;
  mark.reserve(space.size() + 2 + text.size());
  mark.append(space).append(digest ? "|d" : "|t").append(text);
  return mark;
}

bool NudgeDigest::SettledKeys::holdsHeld(std::string_view space, std::string_view canonicalSpace,
                                         std::uint32_t hash, std::string_view canonicalText,
                                         bool canonicalDigest, std::string_view exactText,
                                         bool exactDigest) const {
  // The test for empty spares building a mark for each urgent key on days without any.
  if (!snoozedHeld_.empty() && std::binary_search(snoozedHeld_.begin(), snoozedHeld_.end(),
                                                  heldMark(space, exactText, exactDigest)))
    return true;
  return verdicts_.hidesHeld(hash, canonicalSpace, canonicalText, canonicalDigest, today_);
}

bool NudgeDigest::settled(const std::string& space, const std::string& description) const {
  return settled_->isSettled(space, description);
}

bool NudgeDigest::refilter(const std::string& id, Space& space) const {
  // Erasing keeps the order of the remaining lines, which combine() relies on for ties.
  std::erase_if(space.top, [&](const Line& line) {
    return settled(std::string(line.space(id)), std::string(line.description()));
  });
  std::size_t open[2] = {0, 0};
  for (const auto& line : space.top) ++open[line.urgency() > 1 ? 1 : 0];
  for (int group : {0, 1}) {
    // Suppose 8 lines show and 16 of 20 were kept: 8 settled leave enough, 9 leave 7, and the next
    // open line is unknown. Without more, any remainder is the full list. On false the space is
    // already thinned and its count is stale, so the caller must read it.
    if (space.more[group] && open[group] < kLinesPerGroup) return false;
  }
  // Counted from the packed keys and not from top, which is capped and would miss urgent nudges
  // beyond it.
  space.urgent = 0;
  const std::string canonicalSpace = canonical(id);
  const std::string_view keys = space.urgentKeys;
  std::size_t from = 0;
  for (const std::uint32_t end : space.urgentEnds) {
    const std::string_view key = keys.substr(from, end - from);
    from = end;
    std::uint32_t hash = 0;
    // Copied out because a key can start at any offset in the string, where a direct 32-bit read
    // could be misaligned.
    std::memcpy(&hash, key.data(), sizeof hash);
    const auto flags = static_cast<unsigned char>(key[4]);
    const auto length = static_cast<unsigned char>(key[5]);
    const std::string_view text = key.substr(kKeyHead, length);
    const bool own = flags & kExactOwn;
    const std::string_view exact = own ? key.substr(kKeyHead + length) : text;
    const bool exactDigest = own ? (flags & kExactDigest) : (flags & kCanonicalDigest);
    if (!settled_->holdsHeld(id, canonicalSpace, hash, text, flags & kCanonicalDigest, exact,
                             exactDigest))
      ++space.urgent;
  }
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
  // Creates the entry before the read, so a store that throws leaves the space present and empty.
  auto& items = sources.commitments[id];
  try {
    items = MemoryStoreFactory::makeForReading(workspace)->commitments(id);
  } catch (const std::exception&) {
    // An unreadable space contributes nothing.
  }
  sources.waiting = waiting;
  sources.aging = aging;
  // The name found by the last whole pass; a changed USER.md brings about a new one, so it is not
  // looked up per space.
  sources.operatorName = operatorName_;
  sources.partition = WaitingOn::partitionRefs(
      sources.commitments, [&sources](const std::string& space) { return sources.display(space); },
      sources.latest, today, waiting.nudgeAfterDays, operatorName_, waiting.operatorAliases);
  auto nudges = DayCardComposer::currentNudges(sources);
  into.top.clear();
  into.urgentKeys.clear();
  into.urgentEnds.clear();
  // Set before the loop, because each line compares its name with this one to decide whether to
  // store its own.
  into.company = sources.display(id);
  into.more[0] = into.more[1] = false;
  std::size_t kept[2] = {0, 0};
  for (auto& nudge : nudges) {
    const int group = nudge.urgency > 1 ? 1 : 0;
    if (group == 1) {
      packUrgentKey(into.urgentKeys, id, nudge.description);
      into.urgentEnds.push_back(static_cast<std::uint32_t>(into.urgentKeys.size()));
    }
    if (settled(nudge.space, nudge.description)) continue;
    // Only an open nudge past the limit sets more: with a limit of 16, the 17th does, and exactly
    // 16 leave it false. The loop goes on because later urgent nudges still need their keys
    // packed.
    if (kept[group] == kKeptPerGroup) {
      into.more[group] = true;
      continue;
    }
    ++kept[group];
    into.top.emplace_back(nudge, id, into.company);
  }
  // These buffers stay in memory between updates, so the spare capacity from growing is given
  // back.
  into.top.shrink_to_fit();
  into.urgentKeys.shrink_to_fit();
  into.urgentEnds.shrink_to_fit();
  // The result can be ignored: nothing is dropped here, and a group with more holds twice the
  // lines that show.
  refilter(id, into);  // counts its open urgent nudges; every kept line is open
}

void NudgeDigest::combine() {
  struct Kept {
    const std::string* space;
    const Space* kept;
    const Line* line;
  };
  // The entries point into spaces_, which must not change until the brief is built. The capped
  // lists are enough: a line beyond a space's first kLinesPerGroup of a group has that many of its
  // own space ahead of it.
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
  std::size_t shown[2] = {0, 0};  // lines of each group: the brief keeps the first ones
  for (const Kept& k : lines) {
    auto& group = shown[k.line->urgency() > 1 ? 1 : 0];
    // Skips instead of stopping: urgent lines sort first, so leaving the loop when they are full
    // would lose the whole other group.
    if (group == kLinesPerGroup) continue;
    ++group;
    NotchWiring::add(
        out,
        {std::string(k.line->space(*k.space)), std::string(k.line->company(k.kept->company)),
         std::string(k.line->clause()), k.line->urgency(), std::string(k.line->description())});
  }
  // Set after the lines are added, because the count covers urgent nudges that are not shown: 20
  // open with 8 shown still gives 20.
  out.urgent = urgent;
  nudges_ = std::move(out);
  pushWorthy_ = urgent;
}

}  // namespace lumo
