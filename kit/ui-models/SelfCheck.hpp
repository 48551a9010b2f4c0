#pragma once
#include <functional>
#include <string>

#include "kit/ui-models/NotchRowModel.hpp"

namespace lumo {

// How the kit's self-checks report to a command-line host: one call per case, with its
// description and whether it passed.
using SelfCheck = std::function<void(const std::string& description, bool passed)>;

// The strip's geometry and content rules.
void runIslandSelftest(const SelfCheck& check);
// The notch's status and row models, the spring and reveal curves, the glyph and drawer
// geometry. Rows are clipped the way the day card clips them, hence `clip`.
void runNotchSelftest(const SelfCheck& check, const ClauseClip& clip);
// The keyboard sweep: fifteen cases.
void runMorningSweepSelftest(const SelfCheck& check);
// The takeover's admission policy and geometry.
void runTakeoverSelftest(const SelfCheck& check);
// The inspector's rows, view model and live operations over a throw-away workspace.
void runInspectorSelftest(const SelfCheck& check);

}  // namespace lumo
