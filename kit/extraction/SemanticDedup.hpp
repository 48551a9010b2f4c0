#pragma once
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/StoredCommitment.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// Asks the model which of one company's open obligations are the same task in other
// words, and keeps one of each such group. For a command-line host; the provider it is
// given decides which egress rules apply. Holds no state between calls.
class SemanticDedup {
 public:
  // The decoded reply: positions into the list that was sent.
  struct Groups {
    std::vector<std::vector<long long>> groups;
  };
  using Partition = std::vector<std::vector<std::size_t>>;

  explicit SemanticDedup(ModelProviderPtr provider) : provider_(std::move(provider)) {}

  // The sanitised groups of the descriptions; no request for fewer than two. nullopt,
  // with one line on standard error, when the call or the decoding failed. Blocks.
  std::optional<Partition> group(const std::vector<std::string>& descriptions) const;
  // The items with each group collapsed to its survivor, or unchanged when the model gave
  // no usable answer. Blocks.
  std::vector<StoredCommitment> dedupe(const std::vector<StoredCommitment>& items) const;

  // Any reply made a partition of 0 … count − 1: positions out of range and repeats are
  // dropped, empty groups go, unplaced positions follow as singletons in ascending order.
  // Throws lumo::Error for a negative count.
  static Partition sanitize(const std::vector<std::vector<long long>>& groups, long long count);
  // One survivor per group (a due date beats none, then the higher confidence, then the
  // shorter description, then the earlier member), ordered by each group's smallest
  // position. Throws lumo::Error when a position is outside the items.
  static std::vector<StoredCommitment> collapse(const std::vector<StoredCommitment>& items,
                                                const Partition& groups);

  static const std::string& prompt();
  static const std::string& schemaHint();

 private:
  ModelProviderPtr provider_;
};

// Strict: "groups" must be a list of lists of integers; other keys are ignored.
void from_json(const nlohmann::json& j, SemanticDedup::Groups& g);

}  // namespace lumo
