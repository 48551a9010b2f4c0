#pragma once
#include <filesystem>
#include <vector>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// Keeps a workspace private and its raw capture out of backups and cloud sync: the root
// closed to other users (0700), the journal folder, the capture logs and the snapshot
// folder marked excluded from backup, and a ".nosync" marker in the journal folder.
struct BrainHardening {
  // The marker's exact text.
  static const char* const syncMarkerText;

  // False only when the root does not exist (then nothing is created). Every step is
  // attempted regardless of the others' failures. Never throws.
  static bool harden(const Workspace& workspace);

  // Marks the item excluded from backup (the extended attribute
  // "user.xdg.robots.backup"); false when the item is missing or the file system refuses.
  static bool excludeFromBackup(const std::filesystem::path& item);
  // Whether the item carries that mark.
  static bool isExcludedFromBackup(const std::filesystem::path& item);

  static std::filesystem::path journalDir(const Workspace& workspace);  // agent/journal
  // agent/sight.log, agent/insert-log.tsv
  static std::vector<std::filesystem::path> captureLogs(const Workspace& workspace);
};

}  // namespace lumo
