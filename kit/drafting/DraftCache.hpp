#pragma once
#include <cstddef>
#include <map>
#include <string>

namespace lumo::DraftCache {

// Space id → the latest prepared follow-up body (DraftingHost::draftCache). Bounded by the
// bytes it holds: each draft is a model reply, and an app that runs for weeks must not keep
// every one it ever prepared. A dropped draft is written again when next asked for.
constexpr std::size_t kCapacityBytes = std::size_t{256} << 10;

// The bytes the cache holds: ids, bodies and each entry's bookkeeping.
std::size_t bytes(const std::map<std::string, std::string>& cache);

// Stores `body` for `space`, then drops other spaces' drafts until the cache is within
// `capacity`; a body that alone exceeds it is not kept (its space's older draft goes too).
void remember(std::map<std::string, std::string>& cache, const std::string& space, std::string body,
              std::size_t capacity = kCapacityBytes);

}  // namespace lumo::DraftCache
