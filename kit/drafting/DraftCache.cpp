/*
 * Sizes a map of drafts by the capacity of its strings plus a fixed charge per entry, and after a
 * store evicts other entries until the total fits.
 */
#include "kit/drafting/DraftCache.hpp"

namespace lumo::DraftCache {
namespace {

// A map node with its two strings, as the allocator hands it out.
constexpr std::size_t kEntryOverhead = 96;

std::size_t entryBytes(const std::string& space, const std::string& body) {
  return kEntryOverhead + space.capacity() + body.capacity();
}

}  // namespace

std::size_t bytes(const std::map<std::string, std::string>& cache) {
  std::size_t total = 0;
  for (const auto& [space, body] : cache) total += entryBytes(space, body);
  return total;
}

void remember(std::map<std::string, std::string>& cache, const std::string& space, std::string body,
              std::size_t capacity) {
  // entryBytes counts capacity, not length, so spare room is given back before the body is
  // measured.
  body.shrink_to_fit();
  if (entryBytes(space, body) > capacity) {
    cache.erase(space);
    return;
  }
  cache[space] = std::move(body);
  std::size_t total = bytes(cache);
  // Eviction follows key order, not age: "acme" goes before "blue" whichever was stored first. The
  // entry just stored is skipped.
  for (auto it = cache.begin(); total > capacity && it != cache.end();) {
    if (it->first == space) {
      ++it;
      continue;
    }
    total -= entryBytes(it->first, it->second);
    it = cache.erase(it);
  }
}

}  // namespace lumo::DraftCache
