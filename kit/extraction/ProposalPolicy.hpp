#pragma once
#include <cstddef>
#include <set>
#include <string>
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// The gate every candidate commitment passes before it is staged for review.
struct ProposalPolicy {
  static constexpr double floor = 0.45;  // lowest confidence proposed
  static constexpr double high = 0.75;   // published high-confidence mark
  static constexpr std::size_t minTokens = 2;
  static constexpr std::size_t maxPerEvent = 5;  // the fact proposer's cap per call

  // Words marking a commitment as already finished.
  static const std::set<std::string>& completed();
  // Words marking something to do, English then Spanish.
  static const std::set<std::string>& actions();

  // Confident enough, at least two words, none of them a finished act, one of them an
  // action; words compared whole after CommitmentDedup::normalize.
  static bool worthProposing(const StoredCommitment& candidate);
};

}  // namespace lumo
