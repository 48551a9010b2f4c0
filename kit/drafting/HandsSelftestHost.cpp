/*
 * Runs the hands selftest on scripts described by the real DrafterHand, one for a written
 * follow-up and one for an empty, degraded body.
 */
#include <memory>

#include "kit/base/Text.hpp"
#include "kit/drafting/DrafterHand.hpp"
#include "kit/drafting/DraftingSelftests.hpp"
#include "kit/hands/HandsSelftest.hpp"

namespace lumo {

namespace {

// The overdue NDA a client is owed, drafted by a model or written locally.
DraftProposal ndaProposal(std::string body, bool degraded) {
  StoredCommitment commitment;
  commitment.description = "send overdue NDA";
  commitment.direction = "i_owe";
  commitment.dueDate = "2026-06-10";
  return DraftProposal{"client-metro",   commitment,   std::move(body),
                       FactSource::user, std::nullopt, degraded};
}

}  // namespace

void runHandsSelftestWithDrafter(const std::function<void(const std::string&, bool)>& check) {
  const auto hand = std::make_shared<DrafterHand>();
  const std::string body = "Hi \u2014 quick follow-up \u2026";
  DrafterSelftestFixture drafter;
  drafter.hand = hand;
  drafter.script = hand->describe(ndaProposal(body, false), "Mail");
  // Characters, not bytes: the dash and the ellipsis take three bytes each in UTF-8, so size()
  // would give 26 for these 22 characters.
  drafter.characters = static_cast<std::int64_t>(text::characterCount(body));
  drafter.emptyLocal = hand->describe(ndaProposal("", true), "Mail");
  runHandsSelftest(check, drafter);
}

}  // namespace lumo
