/*
 * Builds one line per space from the blocks recorded for a day: how many there were, the time they
 * span and what is owed each way. synthesize groups the day's entries by space, reads that space's
 * stored and staged commitments, shortens them through owedItems and passes the lines through
 * DayBrief::prioritize; render formats that result.
 */
#include "kit/briefs/BriefSynthesizer.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include "kit/extraction/StagedBlockLedger.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/perception/DayRenderer.hpp"

namespace lumo {
namespace {

// The limit for one direction's list, stored and staged items together.
constexpr std::size_t kMostItems = 3;

std::vector<std::string> owedItems(const std::vector<StoredCommitment>& stored,
                                   const std::vector<StoredCommitment>& staged,
                                   const std::string& direction) {
  // Points into `stored`, so sorting moves pointers and leaves the caller's list untouched.
  std::vector<const StoredCommitment*> dated;
  for (const auto& c : stored)
    if (c.direction == direction) dated.push_back(&c);
  // Undated items sort as "9999": after every dated one, in file order.
  std::stable_sort(dated.begin(), dated.end(), [](const auto* a, const auto* b) {
    // Dates compare as text. A due date that is present but empty therefore sorts before every
    // other item.
    return a->dueDate.value_or("9999") < b->dueDate.value_or("9999");
  });
  std::vector<std::string> lines;
  for (const auto* c : dated) {
    if (lines.size() == kMostItems) return lines;
    lines.push_back(c->dueDate ? c->description + " (due " + *c->dueDate + ")" : c->description);
  }
  // Staged items only get the places that stored ones leave: two stored items leave room for one.
  for (const auto& c : staged) {
    if (lines.size() == kMostItems) break;
    if (c.direction == direction) lines.push_back(c.description + " (needs confirm)");
  }
  return lines;
}

}  // namespace

std::vector<DayBrief::CompanyLine> BriefSynthesizer::synthesize(const std::string& day,
                                                                const Workspace& workspace) {
  // Entries without a space are left out. Each key is created together with its first entry, so no
  // group is empty and front() and back() below are valid.
  std::map<std::string, std::vector<StagedBlockLedger::Entry>> bySpace;
  for (auto& entry : StagedBlockLedger(workspace).entries(day))
    if (entry.spaceID) bySpace[*entry.spaceID].push_back(std::move(entry));

  const auto store = MemoryStoreFactory::makeForReading(workspace);
  const PendingStore pending(workspace, store);
  std::vector<DayBrief::CompanyLine> lines;
  for (auto& [space, entries] : bySpace) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.extractedAt < b.extractedAt; });
    std::vector<StoredCommitment> stored, staged;
    // An id that is no folder name still counts its blocks, but nothing is read for it:
    // no read ever leaves spaces/.
    if (Workspace::isValidSpaceId(space)) {
      // Two separate try blocks: when one read throws, its list stays empty and the other is still
      // used.
      try {
        stored = store->commitments(space);
      } catch (const std::exception&) {
      }
      try {
        staged = pending.list(space);
      } catch (const std::exception&) {
      }
    }
    DayBrief::CompanyLine line;
    line.space = space;
    line.touches = static_cast<std::int64_t>(entries.size());
    // Relies on the sort above: blocks at 11:40, 14:31 and 08:02 give 08:02 to 14:31. A single
    // block shows the same time twice.
    line.when = DayRenderer::hhmm(entries.front().extractedAt) + "\u2013" +
                DayRenderer::hhmm(entries.back().extractedAt);
    line.open = owedItems(stored, staged, "i_owe");
    line.waiting = owedItems(stored, staged, "they_owe");
    lines.push_back(std::move(line));
  }
  return DayBrief::prioritize(std::move(lines));
}

bool BriefSynthesizer::hasSameDayContent(const std::string& day, const Workspace& workspace) {
  // Counts blocks without a space too, so this can be true on a day for which synthesize finds no
  // space.
  return !StagedBlockLedger(workspace).entries(day).empty();
}

std::string BriefSynthesizer::render(const std::string& day, const Workspace& workspace,
                                     const DayBrief::Names& displayName) {
  return DayBrief::format(synthesize(day, workspace), day, 0, displayName);
}

}  // namespace lumo
