#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "kit/memory/Workspace.hpp"

namespace lumo {

// The files DaySources::read reads, so a caller that keeps its answer can tell whether a
// read now would see anything new. The agent folder's ledgers and store by name, never
// the whole folder: its logs, traces and journals grow all day and change no answer. Each
// space's header and commitments; its notes and caches are not read.
struct DaySourceFiles {
  static std::vector<std::filesystem::path> of(const Workspace& workspace);
  // One comparable text of those files' names and stamps (a missing file counts too).
  static std::string stamp(const Workspace& workspace);
  // The same text of any files.
  static std::string stampOf(const std::vector<std::filesystem::path>& files);
};

}  // namespace lumo
