/*
 * Runs worthProposing over a table in which most refusals break a single rule, and pins the sizes
 * of both word lists.
 */
#include "kit/extraction/ProposalPolicy.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Only the description and the confidence matter to the gate; the other fields just complete the
// record.
StoredCommitment candidate(std::string description, std::optional<double> confidence) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = "i_owe";
  c.sourceFile = "test";
  c.confidence = confidence;
  return c;
}

TEST(ProposalPolicy, LetsThroughConfidentActionableOpenItems) {
  // 0.45 and 0.44 sit on either side of the floor, while "Reviewing" and "Sends" show that
  // inflected forms do not count as actions.
  const std::vector<std::tuple<std::string, std::optional<double>, bool>> cases = {
      {"Call the client", 0.45, true},
      {"Call the client", 0.44, false},
      {"Call the client", std::nullopt, false},
      {"Call", 0.9, false},
      {"Send the signed contract", 0.9, false},
      {"Reviewing the deck", 0.9, false},
      {"Sends the deck", 0.9, false},
      {"Revisar la propuesta", 0.9, true},
      {"Enviar cotización", 0.9, true},
      {"Reply to Ana about the invoice", 1.0, true},
      {"Invoice paid", 0.9, false},
  };
  for (const auto& [text, confidence, expected] : cases) {
    EXPECT_EQ(ProposalPolicy::worthProposing(candidate(text, confidence)), expected) << text;
  }
  // Adding or removing a word means changing these counts too.
  EXPECT_EQ(ProposalPolicy::completed().size(), 9u);
  EXPECT_EQ(ProposalPolicy::actions().size(), 46u);
}

}  // namespace
}  // namespace lumo
