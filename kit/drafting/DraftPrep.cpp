/*
 * Fills the host's draft cache with model-written follow-ups before they are asked for. A pass
 * does nothing while the host is blinded; otherwise it queues one background compose for each
 * distinct space without a cached body. Each job works on copies and opens its own reading store,
 * and only its result handler touches the cache. Templates, empty results and errors are dropped
 * silently.
 */
#include "kit/drafting/DraftPrep.hpp"

#include <set>

#include "kit/drafting/BriefActions.hpp"
#include "kit/drafting/DraftCache.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"

namespace lumo {

void DraftPrep::pass(const std::vector<std::string>& nudgeSpaces) {
  if (host_.blinded()) return;
  prewarmDrafts(nudgeSpaces);
}

void DraftPrep::prewarmDrafts(const std::vector<std::string>& spaces) {
  // Without a provider compose can only give a template, which the result handler drops.
  const auto provider = host_.draftProvider();
  if (!provider) return;
  const std::string today = host_.today();
  const BriefActions people(host_, workspace_);
  // The handler captures this, so it must test the weak pointer before using any member.
  std::weak_ptr<bool> alive = alive_;
  // The set removes repeated spaces, which would otherwise each queue a compose.
  for (const auto& space : std::set<std::string>(spaces.begin(), spaces.end())) {
    if (host_.draftCache().count(space)) continue;
    host_.tasks().run(
        [workspace = workspace_, space, today, provider, people = people.people(space)] {
          const Drafter drafter(workspace, MemoryStoreFactory::makeForReading(workspace));
          return drafter.compose(space, today, provider, people);
        },
        [this, alive, space](std::optional<DraftProposal> proposal) {
          // A template is not a reply Lumo wrote: the row would offer it as one ready to send.
          if (alive.expired() || !proposal || proposal->degraded) return;
          DraftCache::remember(host_.draftCache(), space, proposal->body);
        },
        [](const std::string&) {});
  }
}

}  // namespace lumo
