#include "kit/memory/MemoryStore.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

std::vector<StoredCommitment> MemoryStore::searchCommitments(
    const std::optional<std::string>& space, const std::string& query) {
  const std::string needle = text::trimWhitespace(text::toLower(query));
  if (needle.empty()) return {};
  auto scope = space ? commitments(*space) : globalCommitments();
  std::vector<StoredCommitment> found;
  for (auto& item : scope) {
    if (text::contains(text::toLower(item.description), needle)) found.push_back(std::move(item));
  }
  return found;
}

}  // namespace lumo
