#pragma once
#include <functional>
#include <string>

namespace lumo {

// Proves the pacing rules without a platform, clock or file: the thermal gate, the
// debouncer, planning and stamping, event-driven against polled capture, and the live
// wiring. Calls `check` once per check, in a fixed order, with its description and
// whether it passed; goes on after a failure and never throws.
void runSchedulerSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
