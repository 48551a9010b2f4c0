#include "kit/obligations/FulfillmentMatcher.hpp"

#include <iterator>

namespace lumo {

FulfillmentMatcher::Index::Index(const std::vector<StoredCommitment>& open) {
  for (const auto& commitment : open) add(commitment);
}

void FulfillmentMatcher::Index::add(const StoredCommitment& commitment) {
  const std::size_t position = entries_.size();
  // What the operator is owed is never kept by their own message: it gets no words.
  const auto tokens = commitment.direction == "i_owe"
                          ? CommitmentDedup::normalize(commitment.description)
                          : CommitmentDedup::TokenSet{};
  entries_.push_back({tokens.size(), commitment.observedAt.value_or("")});
  for (const auto& token : tokens) postings_[token].push_back(position);
}

void FulfillmentMatcher::Index::remove(std::size_t position) {
  if (position >= entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // Renumbering the postings costs integers, not another normalisation of every entry.
  for (auto it = postings_.begin(); it != postings_.end();) {
    auto& positions = it->second;
    std::erase(positions, position);
    for (auto& p : positions) {
      if (p > position) --p;
    }
    it = positions.empty() ? postings_.erase(it) : std::next(it);
  }
}

std::optional<std::pair<std::size_t, double>> FulfillmentMatcher::Index::best(
    std::string_view sentText) const {
  const auto sent = CommitmentDedup::normalize(sentText);
  if (sent.empty()) return std::nullopt;
  // Shared words per commitment, counted through the postings of the message's words
  // only: the cost follows the message, not the length of the list.
  std::vector<std::size_t> shared(entries_.size(), 0);
  for (const auto& token : sent) {
    if (const auto it = postings_.find(token); it != postings_.end()) {
      for (std::size_t position : it->second) ++shared[position];
    }
  }
  std::optional<std::pair<std::size_t, double>> best;
  for (std::size_t position = 0; position < shared.size(); ++position) {  // list order
    const std::size_t k = shared[position];
    if (k == 0) continue;
    const Entry& entry = entries_[position];
    const double score = static_cast<double>(k) / static_cast<double>(entry.tokenCount);
    if (score < threshold) continue;
    // Later observation wins a tie; equal times keep the earlier in the list.
    const bool better =
        !best || score > best->second ||
        (score == best->second && entries_[best->first].observedAt < entry.observedAt);
    if (better) best = {position, score};
  }
  return best;
}

std::optional<FulfillmentMatcher::Match> FulfillmentMatcher::match(
    std::string_view sentText, const std::vector<StoredCommitment>& open) {
  const auto best = Index(open).best(sentText);
  if (!best) return std::nullopt;
  return Match{open[best->first], best->second};
}

}  // namespace lumo
