#pragma once
#include <functional>
#include <string>

namespace lumo {

// The call subsystem's self-checks for a command-line host. Each reports every check's
// description and whether it passed, works in its own throw-away folder under the
// temporary directory and removes it before returning.
using SelftestCheck = std::function<void(const std::string& description, bool passed)>;

void runCallSelftest(const SelftestCheck& check);
void runCallHistorySelftest(const SelftestCheck& check);
void runCallPrivacySelftest(const SelftestCheck& check);
void runCallCardActionsSelftest(const SelftestCheck& check);
void runCallTriageSelftest(const SelftestCheck& check);
void runCaptureHealthSelftest(const SelftestCheck& check);
void runCallProvenanceSelftest(const SelftestCheck& check);

}  // namespace lumo
