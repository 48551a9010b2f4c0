/*
 * Searches and edits the commitments of one space, or the global ones when no space is given. Each
 * edit loads the whole list, changes it in memory and hands it whole to replaceCommitments, which
 * is skipped when nothing changed.
 */
#include "kit/memory/MemoryStore.hpp"

#include <algorithm>
#include <exception>

#include "kit/base/Text.hpp"

namespace lumo {

std::vector<StoredCommitment> MemoryStore::searchCommitments(
    const std::optional<std::string>& space, const std::string& query) {
  const std::string needle = text::trimWhitespace(text::toLower(query));
  // A blank query finds nothing, and no list is loaded for it.
  if (needle.empty()) return {};
  auto scope = space ? commitments(*space) : globalCommitments();
  std::vector<StoredCommitment> found;
  for (auto& item : scope) {
    if (text::contains(text::toLower(item.description), needle)) found.push_back(std::move(item));
  }
  return found;
}

void MemoryStore::removeCommitments(const std::optional<std::string>& space,
                                    const std::vector<StoredCommitment>& items) {
  if (items.empty()) return;
  auto scope = space ? commitments(*space) : globalCommitments();
  if (removeEach(scope, items)) replaceCommitments(space, scope);
}

// A list that fails to load counts as zero removed; a failure while replacing it still reaches the
// caller.
int MemoryStore::removeCommitments(const std::optional<std::string>& space, const Selector& drop) {
  std::vector<StoredCommitment> scope;
  try {
    scope = space ? commitments(*space) : globalCommitments();
  } catch (const std::exception&) {
    return 0;
  }
  const auto removed = static_cast<int>(std::erase_if(scope, drop));
  if (removed > 0) replaceCommitments(space, scope);
  return removed;
}

bool MemoryStore::updateCommitments(const std::optional<std::string>& space, const Change& change) {
  auto scope = space ? commitments(*space) : globalCommitments();
  // The untouched copy lets the comparison below detect a change, reordering included.
  auto changed = scope;
  change(changed);
  if (changed == scope) return false;
  replaceCommitments(space, changed);
  return true;
}

bool MemoryStore::removeEach(std::vector<StoredCommitment>& records,
                             const std::vector<StoredCommitment>& items) {
  bool removed = false;
  // Each item removes at most one equal record, the latest: from [A, B, A], items [A] leave [A, B]
  // and [A, A] leave [B].
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    auto found = std::find(records.rbegin(), records.rend(), *item);
    if (found == records.rend()) continue;
    records.erase(std::next(found).base());
    removed = true;
  }
  return removed;
}

}  // namespace lumo
