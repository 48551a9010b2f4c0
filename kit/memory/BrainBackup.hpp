#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// One snapshot a day of everything the assistant knows: agent/ and spaces/ copied into
// backups/<day>/ inside the workspace. Snapshots are kept indefinitely. A file unchanged
// since the previous snapshot is a hard link to that snapshot's copy (never to the live
// file, so no later write to the workspace reaches a snapshot).
struct BrainBackup {
  static constexpr const char* folderName = "backups";

  // The new snapshot folder, or nullopt when one already exists for `today` (never
  // refreshed) or the copy failed (the partial snapshot is removed, so a later call that
  // day tries again). The workspace stays live meanwhile: a file or folder that goes
  // between its listing and its copy is left out, and hidden write temporaries
  // (".<name>.tmp-*") and the record of unfinished forgets (agent/forget-pending.json*)
  // are never copied. The copy is made in backups/.<day>.partial and renamed to
  // the day when whole, so a run killed mid-copy leaves no day behind and the next run that day
  // makes it; runs take the lock of guardedPath, one at a time. A database ("*.db") is
  // copied through SQLite's backup interface, so other connections may write meanwhile.
  // Folder links are followed only inside the workspace root and each folder is copied
  // once, so link loops end. Never throws.
  static std::optional<std::filesystem::path> run(const Workspace& workspace,
                                                  const std::string& today);
  // Whether backups/<day> is there: a day whose run failed is run again at the next chance.
  static bool taken(const Workspace& workspace, const std::string& day);
  // The FileLock every snapshot copy holds, and a scrub of the snapshots (forget) too.
  static std::filesystem::path guardedPath(const Workspace& workspace);
};

}  // namespace lumo
