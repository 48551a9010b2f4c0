#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "kit/base/Time.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// Appends one line per reply "Draft into this field" typed to agent/insert-log.tsv:
// "<ISO UTC>\t<space>\t<app id or unknown>\t<local|cloud>\t<characters>\n". The line goes
// in one O_APPEND write under an flock on the log itself, which the retention trim takes
// too, so a trim never drops it; tabs and line breaks inside a field become blanks so a
// line always reads back.
// A log that cannot be appended to (a folder, a FIFO) is left alone and the line is lost
// with a log message: the receipts already there are worth more than this one.
struct InsertLogWriter {
  static std::filesystem::path path(const Workspace& workspace);
  static std::string line(TimePoint at, const std::string& space, const InsertTarget& target,
                          bool degraded, std::int64_t length);
  // Never throws; false when the line could not be written.
  static bool append(const Workspace& workspace, TimePoint at, const std::string& space,
                     const InsertTarget& target, bool degraded, std::int64_t length);
};

}  // namespace lumo
