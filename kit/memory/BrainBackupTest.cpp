#include "kit/memory/BrainBackup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "kit/base/Files.hpp"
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

// Every regular file under `folder` with its bytes.
std::map<fs::path, std::string> filesUnder(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path()] = slurp(entry.path());
  }
  return files;
}

// Rewrites a file in place (same inode), as a line filter that drops lines does.
void rewriteInPlace(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

TEST_F(BrainBackupTest, SnapshotsKeepTheirBytesHoweverTheWorkspaceChanges) {
  const auto agent = workspace.agentDir();
  writeFixture(agent / "egress-ledger.jsonl", "{\"n\":1}\n");
  writeFixture(agent / "onboarding.json", "{\"step\":1}\n");
  writeFixture(agent / "journal" / "2026-07-14.jsonl", "{\"space\":\"acme-space\"}\n{}\n");
  ASSERT_TRUE(BrainBackup::run(workspace, "2026-07-14"));
  const auto second = BrainBackup::run(workspace, "2026-07-15");
  ASSERT_TRUE(second);
  const auto snapshots = filesUnder(workspace.root() / "backups");

  // An unchanged file is shared with the previous snapshot, never with the workspace.
  struct stat earlier {
  }, later{}, live{};
  const fs::path soul = "agent/SOUL.md";
  ASSERT_EQ(::stat((workspace.root() / "backups" / "2026-07-14" / soul).c_str(), &earlier), 0);
  ASSERT_EQ(::stat((*second / soul).c_str(), &later), 0);
  ASSERT_EQ(::stat((workspace.root() / soul).c_str(), &live), 0);
  EXPECT_EQ(earlier.st_ino, later.st_ino);
  EXPECT_NE(later.st_ino, live.st_ino);

  struct Change {
    std::string name;
    fs::path file;
    std::function<void(const fs::path&)> apply;
  };
  const std::vector<Change> changes = {
      {"replaced by rename", workspace.spacesDir() / "acme-space" / "commitments.json",
       [](const fs::path& f) { writeFileAtomically(f, "[]\n"); }},
      {"appended with O_APPEND", agent / "egress-ledger.jsonl",
       [](const fs::path& f) { appendLine(f, "{\"n\":2}"); }},
      {"same size, in place", agent / "journal" / "2026-07-15.jsonl",
       [](const fs::path& f) { rewriteInPlace(f, "{\"space\":\"beta-space\"}\n"); }},
      {"lines dropped in place", agent / "journal" / "2026-07-14.jsonl",
       [](const fs::path& f) { rewriteInPlace(f, "{}\n"); }},
      {"truncated and rewritten", agent / "onboarding.json",
       [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "{\"step\":2}\n"; }},
  };
  for (const auto& c : changes) c.apply(c.file);

  for (const auto& [file, bytes] : snapshots) EXPECT_EQ(slurp(file), bytes) << file;
  const auto next = BrainBackup::run(workspace, "2026-07-16");
  ASSERT_TRUE(next);
  for (const auto& c : changes) {
    EXPECT_EQ(slurp(*next / fs::relative(c.file, workspace.root())), slurp(c.file)) << c.name;
  }

  // Permissions changed since: the snapshot's file takes the new ones, not the earlier
  // copy's.
  const mode_t changed = (live.st_mode & 0777) == 0400 ? 0600 : 0400;
  ASSERT_EQ(::chmod((workspace.root() / soul).c_str(), changed), 0);
  const auto closed = BrainBackup::run(workspace, "2026-07-17");
  ASSERT_TRUE(closed);
  ASSERT_EQ(::stat((*closed / soul).c_str(), &later), 0);
  EXPECT_EQ(later.st_mode & 0777, changed);
  EXPECT_EQ(slurp(*next / soul), slurp(workspace.root() / soul));
}

TEST_F(BrainBackupTest, RefusesADayThatIsNotOnePathComponent) {
  EXPECT_FALSE(BrainBackup::run(workspace, "../escape"));
  EXPECT_FALSE(BrainBackup::run(workspace, ""));
  EXPECT_FALSE(fs::exists(workspace.root() / "escape"));
}

}  // namespace
}  // namespace lumo
