#include "kit/extraction/FactProposer.hpp"

#include <algorithm>
#include <filesystem>
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/extraction/BlockDistiller.hpp"
#include "kit/extraction/ProposalPolicy.hpp"
#include "kit/extraction/SealedSpaces.hpp"
#include "kit/extraction/Staging.hpp"
#include "kit/memory/CommitmentDedup.hpp"

namespace lumo {
namespace {

constexpr std::size_t kMinChars = 12;
constexpr std::int64_t kMaxTokens = 1024;

}  // namespace

FactProposer::FactProposer(Workspace workspace, std::shared_ptr<MemoryStore> store,
                           ModelProviderPtr provider)
    : workspace_(workspace),
      store_(store),
      pending_(workspace, store),
      extractor_(std::move(provider)) {}

FactProposer::ProposalResult FactProposer::propose(const std::string& observed,
                                                   const std::string& space,
                                                   const std::string& sourceFile,
                                                   const std::string& now) const {
  ProposalResult result;
  result.spaceID = space;
  const std::string text = text::trimWhitespace(observed);
  if (text::characterCount(text) < kMinChars || !Workspace::isValidSpaceId(space)) return result;
  // A folder without its SPACE.md is no space: nothing lists it, so proposals staged
  // there would never be reviewed nor expire. Such text gets no model work.
  std::error_code ec;
  if (!std::filesystem::exists(workspace_.spaceDir(space) / "SPACE.md", ec)) return result;

  // The space's own policy is the egress guard's to enforce; text that names another,
  // sealed space stays on the machine.
  if (const auto sealed = SealedSpaces::namedIn(text, workspace_, space)) {
    log("distill", "text naming on-device-only space " + *sealed + " was not sent");
    return result;
  }
  // Selections and synced files are captured text: the same injection chokepoint as the
  // distillers, and text it cannot clean is not sent.
  const auto guarded = BlockDistiller::guardedBlock(text);
  if (!guarded) return result;
  const auto extraction =
      extractor_.extractInSpace(*guarded, space, workspace_.cloudPolicy(space), kMaxTokens);
  if (!extraction) return result;

  std::vector<StoredCommitment> candidates;
  for (const auto& c : extraction->commitments) {
    auto proposal = StoredCommitment::from(c, sourceFile, FactSource::perception, now);
    if (ProposalPolicy::worthProposing(proposal)) candidates.push_back(std::move(proposal));
  }
  result.extracted = static_cast<long long>(extraction->commitments.size());
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.confidence.value_or(0) > b.confidence.value_or(0);
  });
  if (candidates.size() > ProposalPolicy::maxPerEvent)
    candidates.resize(ProposalPolicy::maxPerEvent);

  std::vector<StoredCommitment> known;
  if (store_) {
    try {
      known = store_->commitments(space);
    } catch (const std::exception&) {
    }
  }
  for (auto& staged : pending_.list(space)) known.push_back(std::move(staged));
  CommitmentDedup::Index index(known);

  std::vector<StoredCommitment> accepted;
  for (auto& candidate : candidates) {
    if (!index.classify(candidate).isNew()) continue;
    index.add(candidate);
    accepted.push_back(std::move(candidate));
  }
  accepted = stageProposals(pending_, space, std::move(accepted));
  result.dropped = result.extracted - static_cast<long long>(accepted.size());
  result.staged = std::move(accepted);
  return result;
}

}  // namespace lumo
