#pragma once
#include <functional>
#include <string>

namespace lumo {

// The ageing rule's self-check on values only (today fixed at 2026-07-16): the stale
// boundary, the setting and the ageing flags of a scan, which never drops a stale item.
// Calls `check` once per case, in a fixed order; never throws.
void runPrecisionSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
