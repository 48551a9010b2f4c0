#pragma once
#include <functional>
#include <string>

namespace lumo {

// Exercises the egress side end to end against throw-away workspaces and fakes: cloud
// policy parsing, the egress guard's size cap, the egress ledger's chain, sidecars and
// purge, forgetting a space through the egress seam, edit distance, the usage ledger and
// its export, the diagnostics archive and the update checker. Reports 49 checks, always in
// the same order, each with its text and whether it held; a failing check never stops the
// run. Reads no keyring or setting and makes no network request.
void runLedgerSelftest(const std::function<void(std::string, bool)>& check);

}  // namespace lumo
