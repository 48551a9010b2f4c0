#include "kit/obligations/FulfillmentMatcher.hpp"

namespace lumo {

FulfillmentMatcher::Index::Index(const std::vector<StoredCommitment>& open) {
  for (const auto& commitment : open) add(commitment);
}

void FulfillmentMatcher::Index::add(const StoredCommitment& commitment) {
  const auto id = static_cast<std::uint32_t>(entries_.size());
  // What the operator is owed is never kept by their own message: it gets no words.
  const auto tokens = commitment.direction == "i_owe"
                          ? CommitmentDedup::normalize(commitment.description)
                          : CommitmentDedup::TokenSet{};
  entries_.push_back({tokens.size(), commitment.observedAt.value_or("")});
  live_.push_back(id);
  for (const auto& token : tokens) postings_[token].push_back(id);
}

void FulfillmentMatcher::Index::remove(std::size_t position) {
  if (position >= live_.size()) return;
  live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(position));
}

std::optional<std::pair<std::size_t, double>> FulfillmentMatcher::Index::best(
    std::string_view sentText) const {
  const auto sent = CommitmentDedup::normalize(sentText);
  if (sent.empty()) return std::nullopt;
  // Shared words per commitment, counted through the postings of the message's words
  // only: no commitment's words are looked at again.
  std::vector<std::uint32_t> shared(entries_.size(), 0);
  for (const auto& token : sent) {
    if (const auto it = postings_.find(token); it != postings_.end()) {
      for (std::uint32_t id : it->second) ++shared[id];
    }
  }
  std::optional<std::pair<std::size_t, double>> best;
  for (std::size_t position = 0; position < live_.size(); ++position) {  // list order
    const std::uint32_t id = live_[position];
    const std::uint32_t k = shared[id];
    if (k == 0) continue;
    const Entry& entry = entries_[id];
    const double score = static_cast<double>(k) / static_cast<double>(entry.tokenCount);
    if (score < threshold) continue;
    // Later observation wins a tie; equal times keep the earlier in the list.
    const bool better =
        !best || score > best->second ||
        (score == best->second && entries_[live_[best->first]].observedAt < entry.observedAt);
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
