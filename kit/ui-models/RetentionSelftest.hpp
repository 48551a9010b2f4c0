#pragma once
#include <functional>
#include <string>

namespace lumo {

// Checks what brings the operator back, in 50 fixed checks reported as (description,
// passed): reading the insert log, the while-you-were-away receipt (in memory and over
// real ledger files), the where-you-left-off whisper with its button, the recall of the
// last whisper and how long the switch card stays up. Lives here because it spans the
// hands, briefs, drafting and island modules. Writes only into a throwaway folder
// "<tmp>/lumo-retention-selftest-<UUID>", removed at the end; never throws. For a
// command-line host and the test suite.
void runRetentionSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
