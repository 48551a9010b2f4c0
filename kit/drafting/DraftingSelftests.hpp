#pragma once
#include <functional>
#include <string>

namespace lumo {

// The kit's self-checks of drafting, for a command-line host. Each builds a throw-away
// workspace under the temporary folder (one mkdir that refuses an existing path, removed
// at the end without following links), reports every check once through the callback in
// a fixed order, and never throws.

// The draft classes: registry, producers' targets and local texts, isolation of one
// space's drafts from another's, grounding, and composeClass's fallbacks and egress.
// 37 checks on a full run.
void runDraftClassesSelftest(const std::function<void(const std::string&, bool)>& check);

// Cross-space canary: a marker planted in one space never reaches another space's target,
// local draft, guarded model request, composed reply or request bytes. 13 checks.
void runCanarySelftest(const std::function<void(const std::string&, bool)>& check);

// The hands layer's self-check (kit/hands/HandsSelftest.hpp), with the drafter hand this
// layer owns in its place among the checks.
void runHandsSelftestWithDrafter(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
