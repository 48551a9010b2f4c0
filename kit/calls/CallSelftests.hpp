#pragma once
// The call-capture self-checks: each runs its component against fixed fixtures and reports
// every check as a description and whether it held. Nothing in the app calls them; a
// command-line host or a test does.
#include <functional>
#include <string>

namespace lumo {

using SelftestCheck = std::function<void(const std::string& description, bool passed)>;

// Gate, controller lifecycle, settings, debounce, detection, roster and pause.
void runCallCaptureSelftest(const SelftestCheck& check);
// Gaps, floor, ceiling, channels, resampling, drain, voiced fraction, pre-roll, controller.
void runUtteranceAssemblerSelftest(const SelftestCheck& check);
// Segment hygiene, language choice, the envelope measure and the language setting.
void runSegmentHygieneSelftest(const SelftestCheck& check);
// WAV coding, the capped dump, pruning, the switch and the levels.
void runCallAudioDiagnosticsSelftest(const SelftestCheck& check);

}  // namespace lumo
