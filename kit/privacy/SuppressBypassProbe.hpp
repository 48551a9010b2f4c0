#pragma once
#include <functional>
#include <string>

namespace lumo {

// Replays attacks that once got past the privacy guards (an injected instruction in other
// words, a specific the grounding check missed, a sealed site the lists did not know) and
// reports, for each of its 34 checks in a fixed order, its label and whether the guard
// now catches it. For a command-line host and the test suite; touches no file, model or
// setting.
void runSuppressBypassProbe(const std::function<void(std::string, bool)>& check);

}  // namespace lumo
