#pragma once
#include <functional>
#include <string>

namespace lumo {

// The waiting-on list's self-check on values only (today fixed at 2026-07-16): prominence,
// partition and resolutions, order, chase copy and labels, settings and self-tasks.
// Calls `check` once per case, in a fixed order; never throws.
void runWaitingOnSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
