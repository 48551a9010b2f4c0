#pragma once
#include <functional>
#include <string>

namespace lumo {

// The self-check of the health engine, fix actions, alert ledger and the journal's
// last-write probe, for a command-line host: 39 checks, each reported once, in order.
void runHealthSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
