#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/hands/Hand.hpp"

namespace lumo {

// The drafter hand lives in the drafting layer above this one; that layer hands it in
// with the scripts it describes for the self-check's draft, so the checks stay in order.
struct DrafterSelftestFixture {
  std::shared_ptr<Hand> hand;
  ActionScript script;          // a non-empty model draft ("Hi — quick follow-up …")
  std::int64_t characters = 0;  // that body's characters (not its UTF-8 bytes)
  ActionScript emptyLocal;      // the same proposal with an empty body, written locally
};

// The hands layer's self-check: the gate's token, ladder and floors, the inserter hand,
// insert undo, the sheet and drafter hands, the registry, script persistence, the trust
// file and the wiring rules, against in-memory doubles and one temporary workspace; then
// the gate's adversarial probes through the same callback. Checks report in a fixed
// order; none throws or stops the run. The temporary folder is removed at the end.
void runHandsSelftest(const std::function<void(const std::string&, bool)>& check,
                      const DrafterSelftestFixture& drafter);

}  // namespace lumo
