#pragma once
#include <functional>
#include <string>

namespace lumo {

// The sheet-writing hand's self-check: its script, snapshot, delete and read-back, a
// sabotaged and a declining sheet, the registry holding it, and the mapping of scanned
// cells to rows, against an in-memory sheet. Checks report in a fixed order; none throws
// or stops the run.
void runSheetHandSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
