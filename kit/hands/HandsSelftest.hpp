#pragma once
#include <functional>
#include <string>

namespace lumo {

// The hands layer's self-check: the gate's token, ladder and floors, the inserter hand,
// insert undo, the registry, script persistence, the trust file and the wiring rules,
// against in-memory doubles and one temporary workspace; then the gate's adversarial
// probes through the same callback. Checks report in a fixed order; none throws or stops
// the run. The temporary folder is removed at the end.
void runHandsSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
