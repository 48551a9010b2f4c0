#include "kit/memory/BrainBackup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "kit/base/test/Processes.hpp"
#include "kit/memory/BrainHardening.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::slurp;
using test::TempFolder;
using test::writeFixture;

class BrainBackupTest : public ::testing::Test {
 protected:
  TempFolder temp;
  Workspace workspace{temp / "lumo"};

  void SetUp() override {
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme-space", "Acme", "client", CloudPolicy::redacted);
    FileMemoryStore(workspace).addCommitments("acme-space",
                                              {{"send quote", "i_owe", std::nullopt, "f"}});
    writeFixture(workspace.agentDir() / "journal" / "2026-07-15.jsonl",
                 "{\"space\":\"acme-space\"}\n");
  }
};

TEST_F(BrainBackupTest, CopiesAgentAndSpacesOncePerDay) {
  auto snapshot = BrainBackup::run(workspace, "2026-07-15");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(*snapshot, workspace.root() / "backups" / "2026-07-15");
  for (const auto& relative :
       {"agent/SOUL.md", "agent/journal/.nosync", "agent/journal/2026-07-15.jsonl",
        "spaces/acme-space/SPACE.md", "spaces/acme-space/commitments.json",
        "spaces/acme-space/commitments.json.lock"}) {
    EXPECT_EQ(slurp(*snapshot / relative), slurp(workspace.root() / relative)) << relative;
  }
  if (BrainHardening::excludeFromBackup(workspace.root())) {  // the file system takes marks
    EXPECT_TRUE(BrainHardening::isExcludedFromBackup(workspace.root() / "backups"));
  }

  writeFixture(workspace.agentDir() / "inbox.md", "later");
  EXPECT_FALSE(BrainBackup::run(workspace, "2026-07-15"));
  EXPECT_FALSE(fs::exists(*snapshot / "agent" / "inbox.md"));

  auto next = BrainBackup::run(workspace, "2026-07-16");
  ASSERT_TRUE(next);
  EXPECT_EQ(slurp(*next / "agent" / "inbox.md"), "later");
  EXPECT_TRUE(fs::exists(*snapshot));
}

TEST_F(BrainBackupTest, ProcessesBackingUpTheSameDayMakeOneWholeSnapshot) {
  // Enough files that the copies overlap in time.
  for (int i = 0; i < 300; ++i) {
    const std::string day = "2026-06-" + std::to_string(i) + ".jsonl";
    writeFixture(workspace.agentDir() / "journal" / day, "{}\n");
  }
  constexpr int kProcesses = 4;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  test::Children children(kProcesses, [&](int) {
    ::close(start[1]);
    char go;
    (void)::read(start[0], &go, 1);  // all start together once the parent closes the pipe
    return BrainBackup::run(workspace, "2026-07-15").has_value();
  });
  ::close(start[0]);
  ::close(start[1]);
  // One child made the snapshot; the others found it taken.
  const auto& codes = children.exitCodes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), kProcesses - 1);
  const auto snapshot = workspace.root() / "backups" / "2026-07-15";
  EXPECT_EQ(test::countFilesNamed(snapshot / "agent" / "journal", ".jsonl"), 301);
  EXPECT_EQ(slurp(snapshot / "spaces" / "acme-space" / "commitments.json"),
            slurp(workspace.spacesDir() / "acme-space" / "commitments.json"));
}

TEST_F(BrainBackupTest, AWorkspaceWithoutSpacesGivesOnlyAgent) {
  fs::remove_all(workspace.spacesDir());
  auto snapshot = BrainBackup::run(workspace, "2026-07-15");
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(fs::is_directory(*snapshot / "agent"));
  EXPECT_FALSE(fs::exists(*snapshot / "spaces"));
}

TEST_F(BrainBackupTest, AFailedCopyLeavesNoSnapshotAndCanBeRetried) {
  // A source path just short of PATH_MAX (4096): its copy under backups/<day>/ is too long.
  fs::path deep = workspace.spacesDir() / "acme-space";
  const std::string segment(100, 'd');  // names stay under NAME_MAX
  while (deep.string().size() + 2 * (segment.size() + 1) < 4090) deep /= segment;
  deep /= std::string(4090 - deep.string().size() - 1, 'e');
  ASSERT_EQ(deep.string().size(), 4090u);
  fs::create_directories(deep);

  EXPECT_FALSE(BrainBackup::run(workspace, "2026-07-15"));
  EXPECT_FALSE(fs::exists(workspace.root() / "backups" / "2026-07-15"));

  fs::remove_all(workspace.spacesDir() / "acme-space" / segment);
  EXPECT_TRUE(BrainBackup::run(workspace, "2026-07-15"));
}

TEST_F(BrainBackupTest, FollowsFolderLinksOnlyInsideTheWorkspaceAndOnlyOnce) {
  TempFolder outside;
  writeFixture(outside / "private.txt", "not the assistant's");
  fs::create_directory_symlink(outside.path(), workspace.agentDir() / "home-link");
  fs::create_directory_symlink(workspace.agentDir(), workspace.agentDir() / "loop");
  fs::create_directory_symlink(workspace.spacesDir() / "acme-space",
                               workspace.agentDir() / "acme-link");
  fs::create_directory_symlink(workspace.root() / "backups", workspace.agentDir() / "backups-link");

  auto snapshot = BrainBackup::run(workspace, "2026-07-15");
  ASSERT_TRUE(snapshot);
  EXPECT_FALSE(fs::exists(*snapshot / "agent" / "home-link"));
  EXPECT_FALSE(fs::exists(*snapshot / "agent" / "loop"));
  EXPECT_FALSE(fs::exists(*snapshot / "agent" / "backups-link"));
  EXPECT_EQ(slurp(*snapshot / "agent" / "acme-link" / "SPACE.md"),
            slurp(workspace.spacesDir() / "acme-space" / "SPACE.md"));
  EXPECT_EQ(slurp(*snapshot / "spaces" / "acme-space" / "SPACE.md"),
            slurp(workspace.spacesDir() / "acme-space" / "SPACE.md"));
}

TEST_F(BrainBackupTest, RefusesADayThatIsNotOnePathComponent) {
  EXPECT_FALSE(BrainBackup::run(workspace, "../escape"));
  EXPECT_FALSE(BrainBackup::run(workspace, ""));
  EXPECT_FALSE(fs::exists(workspace.root() / "escape"));
}

}  // namespace
}  // namespace lumo
