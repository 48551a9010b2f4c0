/*
 * Hardens workspaces in temporary folders and inspects the result through file modes, contents and
 * attributes. Checks of the backup marks depend on a probe, because some file systems refuse user
 * attributes; the other checks run everywhere.
 */
#include "kit/memory/BrainHardening.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::slurp;
using test::TempFolder;
using test::writeFixture;

// Permission bits only. A file that cannot be read by stat gives 0, which matches none of the
// modes expected below.
unsigned mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(BrainHardening, MissingRootCreatesNothing) {
  TempFolder temp;
  EXPECT_FALSE(BrainHardening::harden(Workspace(temp / "absent")));
  EXPECT_FALSE(fs::exists(temp / "absent"));
}

// Starts from an open root (0755) and a log that already has a line, so that 0700 and the kept
// line can only be the work of the hardening pass.
TEST(BrainHardening, ClosesTheRootMarksCaptureAndDropsTheMarker) {
  TempFolder temp;
  Workspace workspace(temp / "lumo");
  fs::create_directories(workspace.root());
  ::chmod(workspace.root().c_str(), 0755);
  writeFixture(workspace.agentDir() / "sight.log", "kept line\n");

  EXPECT_TRUE(BrainHardening::harden(workspace));
  EXPECT_EQ(mode(workspace.root()), 0700u);
  const auto marker = BrainHardening::journalDir(workspace) / ".nosync";
  EXPECT_EQ(
      slurp(marker),
      "Lumo: this folder is excluded from Time Machine and best-effort cloud-sync — it is the "
      "on-device capture tape.\n");
  // Bytes, not characters: the dash takes three bytes in UTF-8, so 111 characters make 113.
  EXPECT_EQ(fs::file_size(marker), 113u);
  EXPECT_EQ(slurp(workspace.agentDir() / "sight.log"), "kept line\n");
  EXPECT_EQ(slurp(workspace.agentDir() / "insert-log.tsv"), "");
  EXPECT_EQ(mode(workspace.agentDir() / "insert-log.tsv"), 0600u);

  // The probe marks the folder above the workspace, so it cannot itself produce the marks checked
  // next.
  const bool marks = BrainHardening::excludeFromBackup(temp.path());
  if (marks) {  // tmpfs and some overlays refuse user attributes: nothing to check there
    EXPECT_TRUE(BrainHardening::isExcludedFromBackup(BrainHardening::journalDir(workspace)));
    for (const auto& log : BrainHardening::captureLogs(workspace)) {
      EXPECT_TRUE(BrainHardening::isExcludedFromBackup(log)) << log;
    }
  }

  // A second pass must leave an edited marker alone, as the file is created only when missing.
  writeFixture(marker, "edited by the operator");
  EXPECT_TRUE(BrainHardening::harden(workspace));
  EXPECT_EQ(slurp(marker), "edited by the operator");
}

TEST(BrainHardening, ExcludeFromBackupFailsForMissingItems) {
  TempFolder temp;
  EXPECT_FALSE(BrainHardening::excludeFromBackup(temp / "missing"));
  EXPECT_FALSE(BrainHardening::isExcludedFromBackup(temp / "missing"));
}

// The paths are computed from the root alone, so /w need not exist.
TEST(BrainHardening, NamesItsPaths) {
  Workspace workspace("/w");
  EXPECT_EQ(BrainHardening::journalDir(workspace), fs::path("/w/agent/journal"));
  EXPECT_EQ(BrainHardening::captureLogs(workspace),
            (std::vector<fs::path>{"/w/agent/sight.log", "/w/agent/insert-log.tsv"}));
}

}  // namespace
}  // namespace lumo
