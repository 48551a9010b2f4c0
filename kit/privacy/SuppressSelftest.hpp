#pragma once
#include <functional>
#include <string>

namespace lumo {

// Runs the privacy guards end to end and reports each of its 74 checks, in a fixed
// order, as (description, passed): the injection neutralizer and the observation sweep,
// extraction and drafting driven by fake models that obey whatever instructions reach
// them, the grounding check and its review gate, sealed domains, private windows, screen
// sharing and concealment, the sealed-space scrub on a real journal, and the live-capture
// drop. When a drafting workspace cannot be set up, a failed set-up check stands in for
// the check that needed it. Everything it writes lives in
// "<tmp>/lumo-suppress-selftest-<UUID>", removed at the end; nothing throws out of it.
// For a command-line host and the test suite.
void runSuppressSelftest(const std::function<void(std::string, bool)>& check);

}  // namespace lumo
