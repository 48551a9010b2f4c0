/*
 * Runs real backups of a small workspace in a temporary folder and judges them by the bytes found
 * under backups/<day>, since a run itself reports only a path or nullopt. The fixture fills agent/
 * and spaces/ first; the tests then add rival processes, kills at random moments, a thread writing
 * to the database, folder links and an overlong path. Days are passed in as plain text, so one
 * test can take several days' snapshots at once. The order of those runs matters, because a later
 * snapshot may share files with the one before it.
 */
#include "kit/memory/BrainBackup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "kit/base/Files.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/memory/BrainHardening.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::slurp;
using test::TempFolder;
using test::writeFixture;

class BrainBackupTest : public ::testing::Test {
 protected:
  // Declared before workspace, whose initializer uses it; members are destroyed in reverse, so the
  // folder also outlives the workspace object.
  TempFolder temp;
  Workspace workspace{temp / "lumo"};

  // Puts at least one file in both copied trees: the commitment ends up in
  // spaces/acme-space/commitments.json with its .lock file beside it, and the journal line in
  // agent/journal. Tests below count on these, for instance when they total the .jsonl files.
  void SetUp() override {
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme-space", "Acme", "client", CloudPolicy::redacted);
    FileMemoryStore(workspace).addCommitments("acme-space",
                                              {{"send quote", "i_owe", std::nullopt, "f"}});
    writeFixture(workspace.agentDir() / "journal" / "2026-07-15.jsonl",
                 "{\"space\":\"acme-space\"}\n");
  }
};

// Three runs over two days: the first copies, the second finds the day taken and must change
// nothing, the third shows that a new day picks up what the second refused.
TEST_F(BrainBackupTest, CopiesAgentAndSpacesOncePerDay) {
  auto snapshot = BrainBackup::run(workspace, "2026-07-15");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(*snapshot, workspace.root() / "backups" / "2026-07-15");
  for (const auto& relative :
       {"agent/SOUL.md", "agent/journal/.nosync", "agent/journal/2026-07-15.jsonl",
        "spaces/acme-space/SPACE.md", "spaces/acme-space/commitments.json",
        "spaces/acme-space/commitments.json.lock"}) {
    // The expected bytes are read from the live tree, so the list needs only paths. It includes
    // the dot file and the lock file to show that neither is mistaken for a write temporary.
    EXPECT_EQ(slurp(*snapshot / relative), slurp(workspace.root() / relative)) << relative;
  }
  // Marking the root doubles as a probe: where extended attributes are refused the check is
  // skipped, not failed.
  if (BrainHardening::excludeFromBackup(workspace.root())) {  // the file system takes marks
    EXPECT_TRUE(BrainHardening::isExcludedFromBackup(workspace.root() / "backups"));
  }

  writeFixture(workspace.agentDir() / "inbox.md", "later");
  // A nullopt alone could also mean a failed copy, so the next check looks into the snapshot to
  // see that the late file did not slip in.
  EXPECT_FALSE(BrainBackup::run(workspace, "2026-07-15"));
  EXPECT_FALSE(fs::exists(*snapshot / "agent" / "inbox.md"));

  auto next = BrainBackup::run(workspace, "2026-07-16");
  ASSERT_TRUE(next);
  EXPECT_EQ(slurp(*next / "agent" / "inbox.md"), "later");
  EXPECT_TRUE(fs::exists(*snapshot));
}

// Forks several processes that try the same day at one moment. A child's bool becomes its exit
// code, true giving 0 and false 1, so with four children the codes must hold one 0 and three 1s.
TEST_F(BrainBackupTest, ProcessesBackingUpTheSameDayMakeOneWholeSnapshot) {
  // Enough files that the copies overlap in time.
  for (int i = 0; i < 300; ++i) {
    const std::string day = "2026-06-" + std::to_string(i) + ".jsonl";
    writeFixture(workspace.agentDir() / "journal" / day, "{}\n");
  }
  constexpr int kProcesses = 4;
  for (int round = 0, rounds = test::soakRounds(1); round < rounds; ++round) {
    // Day numbers run from 10 to 29 and then repeat: round 20 gives 2026-07-10 again. That is why
    // the day's folder is removed first; a leftover one would make every child report it taken.
    const std::string day = "2026-07-" + std::to_string(10 + round % 20);
    fs::remove_all(workspace.root() / "backups" / day);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    // Each child closes its inherited write end before reading. The read returns at end of file
    // only when no process holds a write end any more, so one left open would block the children.
    test::Children children(kProcesses, [&](int) {
      ::close(start[1]);
      char go;
      (void)::read(start[0], &go, 1);  // all start together once the parent closes the pipe
      return BrainBackup::run(workspace, day).has_value();
    });
    ::close(start[0]);
    ::close(start[1]);
    // One child made the snapshot; the others found it taken.
    const auto& codes = children.exitCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1) << day;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), kProcesses - 1) << day;
    const auto snapshot = workspace.root() / "backups" / day;
    // The 300 files written above plus the fixture's own journal file make 301.
    EXPECT_EQ(test::countFilesNamed(snapshot / "agent" / "journal", ".jsonl"), 301);
    EXPECT_EQ(slurp(snapshot / "spaces" / "acme-space" / "commitments.json"),
              slurp(workspace.spacesDir() / "acme-space" / "commitments.json"));
  }
}

// Every regular file under `folder`, by relative path, with its bytes.
std::map<std::string, std::string> relativeFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files[fs::relative(it->path(), folder).string()] = slurp(*it);
  }
  return files;
}

// A backup killed anywhere in its copy leaves either no snapshot of the day or a whole
// one (a day folder half copied stayed so for the day: the next run saw the day taken),
// and the next run of that day makes it whole.
TEST_F(BrainBackupTest, KillMidCopyLeavesTheDayWholeOrAbsentAndTheNextRunCompletesIt) {
  for (int i = 0; i < 400; ++i) {
    writeFixture(workspace.spacesDir() / "acme-space" / "notes" / (std::to_string(i) + ".md"),
                 std::string(2000, static_cast<char>('a' + i % 26)));
  }
  // Taken once, before the first backup, and keyed as a snapshot is laid out: agent/SOUL.md,
  // spaces/acme-space/SPACE.md. The workspace is not written again, so this one map serves every
  // round.
  const auto live = [&] {
    auto files = relativeFiles(workspace.agentDir());
    std::map<std::string, std::string> all;
    for (auto& [name, bytes] : files) all["agent/" + name] = std::move(bytes);
    for (auto& [name, bytes] : relativeFiles(workspace.spacesDir())) all["spaces/" + name] = bytes;
    return all;
  }();
  const fs::path snapshot = workspace.root() / "backups" / "2026-07-15";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(BrainBackup::run(workspace, "2026-07-15"));
  const auto uncut = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(3);
  const int rounds = test::soakRounds(10);
  for (int round = 0; round < rounds; ++round) {
    fs::remove_all(snapshot);
    // Deadlines reach a fifth beyond the uncut time so that some runs can finish as well: an uncut
    // run of 10 ms gives kills between 0 and 12 ms. The condition passed below is constantly
    // false, which leaves the kill to the deadline.
    const auto deadline = std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, uncut.count() * 6 / 5)(random));
    test::killWhenTouched([&] { BrainBackup::run(workspace, "2026-07-15"); }, [] { return false; },
                          deadline);
    if (fs::exists(snapshot)) {
      ASSERT_EQ(relativeFiles(snapshot), live) << "round " << round;
    }
    // The result is ignored on purpose: it is nullopt when the killed run had already finished the
    // day. Only the content decides.
    BrainBackup::run(workspace, "2026-07-15");
    ASSERT_EQ(relativeFiles(snapshot), live) << "round " << round;
  }
  // Only the finished snapshot remains: no partial copy beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(workspace.root() / "backups")) {
    // Only folders count here, so a plain file kept beside the snapshots does not disturb the
    // comparison.
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"2026-07-15"});
}

// brain.db is copied as one state of the database while another connection keeps
// committing: the snapshot opens, passes SQLite's integrity check, and holds at least
// what was committed before the backup began, each commitment whole.
TEST_F(BrainBackupTest, TheDatabaseIsCopiedWholeWhileItIsWritten) {
  const fs::path db = workspace.agentDir() / "brain.db";
  {
    SQLiteMemoryStore store(db);
    for (int i = 0; i < 200; ++i)
      store.addCommitments("acme-space", {test::commitment("before " + std::to_string(i))});
  }
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    SQLiteMemoryStore store(db);
    for (int i = 0; !stop; ++i) {
      store.addCommitments("acme-space", {test::commitment("during " + std::to_string(i))});
    }
  });
  std::optional<fs::path> snapshot;
  for (int i = 0, rounds = test::soakRounds(3); i < rounds; ++i) {
    // A different day for each round, 2026-01-01, 2026-01-02 and so on; repeating a day would
    // return nullopt without copying.
    snapshot = BrainBackup::run(workspace, addDays("2026-01-01", i));
  }
  stop = true;
  // Joined before the first ASSERT. A failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the process.
  writer.join();
  ASSERT_TRUE(snapshot);
  SQLiteMemoryStore copy(*snapshot / "agent" / "brain.db");
  const auto kept = copy.commitments("acme-space");
  // At least 200, not exactly: the writer may have committed more before the last copy.
  EXPECT_GE(kept.size(), 200u);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2((*snapshot / "agent" / "brain.db").c_str(), &raw, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  std::string verdict;
  // SQLite answers with the single row "ok" for a sound database and with rows naming the problems
  // otherwise. The callback joins the rows, so trouble shows up in the text, and a query that
  // fails outright leaves it empty, which is not "ok" either.
  sqlite3_exec(
      raw, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &verdict, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(verdict, "ok");
}

TEST_F(BrainBackupTest, AWorkspaceWithoutSpacesGivesOnlyAgent) {
  fs::remove_all(workspace.spacesDir());
  auto snapshot = BrainBackup::run(workspace, "2026-07-15");
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(fs::is_directory(*snapshot / "agent"));
  EXPECT_FALSE(fs::exists(*snapshot / "spaces"));
}

// Makes a copy fail without touching permissions: the source path is still legal, but the longer
// path of its copy is not. Removing that branch must then let the same day succeed.
TEST_F(BrainBackupTest, AFailedCopyLeavesNoSnapshotAndCanBeRetried) {
  // A source path just short of PATH_MAX (4096): its copy under backups/<day>/ is too long.
  fs::path deep = workspace.spacesDir() / "acme-space";
  // The loop stops once the path is between 3888 and 3988 bytes long. The last name then takes 101
  // to 201 bytes, enough to reach exactly 4090 with its slash while staying under the 255 of
  // NAME_MAX.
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

// Four links, one outcome each: a target outside the root is skipped, a loop back to agent/ is not
// entered again, the backups folder is left out although it lies inside the root, and a link to a
// space is copied.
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
  // acme-space is expected twice, as real files under the link's name and in its own place under
  // spaces/. Having followed the link must not use up the proper copy.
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
  // ASSERT leaves only this helper, not the calling test; the byte comparisons there still run.
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  // Cuts off the old tail. Writing the 3 bytes "{}\n" over a 26-byte journal would otherwise leave
  // 23 old bytes behind them.
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

// Takes two snapshots, changes live files in five ways, and checks both directions: old snapshots
// keep their bytes and the next one has the new ones. In-place writes are the hard case, as they
// would show through any hard link to the live file.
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
  // Equal inode numbers mean one file under two names, so this tells a hard link from a copy with
  // the same bytes.
  EXPECT_EQ(earlier.st_ino, later.st_ino);
  EXPECT_NE(later.st_ino, live.st_ino);

  struct Change {
    std::string name;
    fs::path file;
    std::function<void(const fs::path&)> apply;
  };
  // The same-size change swaps acme-space for beta-space, 23 bytes before and after, so a backup
  // that compared sizes alone would wrongly share the earlier copy. The rename case is the only
  // one that gives the live path a new inode.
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

// The day becomes a folder name under backups/. "../escape" would land beside that folder, in the
// workspace root, and an empty day would name backups/ itself.
TEST_F(BrainBackupTest, RefusesADayThatIsNotOnePathComponent) {
  EXPECT_FALSE(BrainBackup::run(workspace, "../escape"));
  EXPECT_FALSE(BrainBackup::run(workspace, ""));
  EXPECT_FALSE(fs::exists(workspace.root() / "escape"));
}

}  // namespace
}  // namespace lumo
