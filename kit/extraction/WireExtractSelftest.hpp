#pragma once
#include <functional>
#include <string>

namespace lumo {

// The self-check of the extraction chokepoint for a command-line host: injected text is
// rewritten before any request is built, a neutraliser that fails drops the block, and
// browser addresses read as hosts. `check` receives each check's description and
// whether it passed.
void runWireExtractSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
