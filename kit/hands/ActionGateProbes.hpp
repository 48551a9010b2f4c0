#pragma once
#include <functional>
#include <string>

namespace lumo {

// Attacks the gate the way a careless or hostile script author, or a tampered trust file,
// would: 30 checks, reported in a fixed order, each description prefixed "PROBE-SECURE: "
// (an attack that must fail), "PROBE-FACT: " (a property to be aware of), "DEFENSE: " or
// "HARDEN: ". Never throws; a failed check never stops the run. Its two temporary
// workspaces are removed at the end.
void runActionGateAdversarialProbes(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
