/*
 * Exercises the ledger against real files in temporary folders: appending, reading back, undoing
 * and pruning. Entries go in through the ledger, while damaged content is written past it straight
 * to the file, to show what a reader skips and a writer mends. The later tests put odd files in
 * the ledger's place, limit memory and let several processes share one path, since the file on
 * disk is the only state that separate ledger objects have in common.
 */
#include "kit/hands/ActionLedger.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "kit/base/Files.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/base/test/Watchdog.hpp"

namespace lumo {
namespace {

using Entry = ActionLedgerEntry;
namespace fs = std::filesystem;

TimePoint at(const char* iso) { return *parseIso(iso); }

// Builds an undoable entry by default. The stamp given serves both as the entry's own time and as
// the snapshot's capture time, so tests of order and age need to vary one argument only.
Entry step(const std::string& summary, std::optional<std::string> session = "S1",
           const char* ts = "2025-03-04T09:15:00Z", Entry::Outcome outcome = Entry::Outcome::done) {
  return Entry::now(
      "acme", std::move(session), "executor", 2, "runbook.step", summary, std::nullopt,
      Entry::Target{std::nullopt, std::nullopt, std::nullopt, "/r", std::nullopt, std::nullopt},
      Entry::Snapshot{{}, {}, {}, {}, {}, {}, "old@b.co", ts},
      Entry::Inverse{Entry::Inverse::Kind::restoreGitConfig,
                     std::vector<std::string>{"git", "-C", "/r", "config"}, "/r", std::nullopt},
      outcome, std::nullopt, std::nullopt, Entry::User{true, false, 1}, std::nullopt, at(ts));
}

// A missing or unreadable file reads as empty text here, so an empty result does not prove that
// the file exists.
std::string contents(const fs::path& p) { return readFile(p).value_or(""); }

// Adds raw bytes without the ledger's encoding or locking, creating the file if needed. The
// temporary stream closes at the end of the statement, so the bytes are in the file before the
// next ledger call.
void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

TEST(ActionLedger, AppendsAndReadsBackInOrder) {
  test::TempDir dir;
  ActionLedger ledger(Workspace(dir.path()));
  EXPECT_TRUE(ledger.all().empty());  // agent/ does not exist yet
  const Entry a = step("one");
  EXPECT_EQ(ledger.append(a), a);
  // Compares the exact bytes: the encoded line and one line feed, nothing before or after.
  EXPECT_EQ(contents(ledger.url()), *a.encodeLine() + "\n");
  const Entry b = step("two");
  ledger.append(b);
  EXPECT_EQ(ledger.all(), (std::vector<Entry>{a, b}));
  EXPECT_EQ(ledger.entry(b.id), b);
  EXPECT_FALSE(ledger.entry("nope"));
  EXPECT_TRUE(fs::exists(dir.path() / "agent" / "action-ledger.jsonl.lock"));
}

TEST(ActionLedger, SkipsBrokenLinesAndMendsATornEnd) {
  test::TempDir dir;
  ActionLedger ledger(dir / "action-ledger.jsonl");
  const Entry a = step("a"), b = step("b"), c = step("c");
  Entry duplicate = step("duplicate");
  duplicate.id = a.id;
  // Of these lines only a, the duplicate and b decode as whole entries. The rest are blank, not
  // JSON, short of required keys, not UTF-8, a 1 MiB run of one letter, and a cut-off line with no
  // line feed.
  write(ledger.url(), "\n" + *a.encodeLine() + "\nplain text\n\n{\"id\":\"x\"}\n" +
                          "{\"summary\":\"\xff\xfe\"}\n" + *duplicate.encodeLine() + "\n" +
                          std::string(1 << 20, 'x') + "\n" + *b.encodeLine() + "\n" +
                          b.encodeLine()->substr(0, 30));  // torn last line
  // The file ends in the middle of a line. Written straight after those 30 bytes, c would join
  // them into one undecodable line and be lost, so finding c below shows that the torn line was
  // ended first.
  ledger.append(c);
  const auto all = ledger.all();
  // Reading keeps both entries with the same id, in file order; only the lookup by id has to
  // choose.
  EXPECT_EQ(all, (std::vector<Entry>{a, duplicate, b, c}));
  EXPECT_EQ(ledger.entry(a.id)->summary, "a") << "the first of two equal ids wins";
}

TEST(ActionLedger, SessionsSortByStampStably) {
  test::TempDir dir;
  ActionLedger ledger(dir / "action-ledger.jsonl");
  const Entry late = step("late", "S1", "2025-03-04T10:00:00Z");
  const Entry early = step("early", "S1", "2025-03-04T09:00:00Z");
  const Entry tieFirst = step("tie1", "S1", "2025-03-04T09:30:00Z");
  const Entry tieSecond = step("tie2", "S1", "2025-03-04T09:30:00Z");
  for (const auto& e :
       {late, step("other", "S2"), early, step("none", std::nullopt), tieFirst, tieSecond})
    ledger.append(e);
  // Sorted by stamp this gives 09:00, 09:30, 09:30, 10:00. The two equal stamps keep the order in
  // which they were appended, and the entries of S2 and of no session are left out.
  EXPECT_EQ(ledger.session("S1"), (std::vector<Entry>{early, tieFirst, tieSecond, late}));
}

TEST(ActionLedger, UndoEntriesNameTheReversedEntry) {
  test::TempDir dir;
  ActionLedger ledger(dir / "action-ledger.jsonl");
  const Entry done = ledger.append(step("set it"));
  EXPECT_FALSE(ledger.isUndone(done));
  // The failed attempt is recorded as an entry of its own, yet it leaves the original open to
  // another try.
  const Entry failedUndo =
      ledger.appendUndo(done, Entry::Outcome::failed, Entry::Verify{false, "exit 1"}, "exit 1",
                        at("2025-03-04T09:20:00Z"));
  EXPECT_FALSE(ledger.isUndone(done)) << "a failed reversal does not count";
  const Entry undo = ledger.appendUndo(done, Entry::Outcome::undone, Entry::Verify{true, "r"},
                                       "restored", at("2025-03-04T09:21:00Z"));
  EXPECT_TRUE(ledger.isUndone(done));
  EXPECT_EQ(ledger.all().size(), 3u);
  EXPECT_EQ(undo.undoOf, done.id);
  EXPECT_EQ(undo.verb, "undo.runbook.step");
  EXPECT_EQ(undo.summary, "Undo \u2014 set it");
  EXPECT_EQ(undo.sessionID, done.sessionID);
  EXPECT_EQ(undo.snapshot, done.snapshot);
  // Without an inverse, an undo entry can never be offered for undoing itself.
  EXPECT_FALSE(undo.inverse);
  EXPECT_EQ(undo.user, (Entry::User{true, false, 1}));
  EXPECT_EQ(undo.ts, "2025-03-04T09:21:00Z");
  EXPECT_EQ(ledger.entry(done.id), done) << "the reversed entry is never edited";
  // Two entries name this id, the failed attempt and the successful one; it counts because of the
  // successful one.
  EXPECT_EQ(ActionLedger::undoneIDs(ledger.all()), std::set<std::string>{done.id});
  (void)failedUndo;
}

TEST(ActionLedger, PrunesOldEntriesOnly) {
  test::TempDir dir;
  ActionLedger ledger(dir / "action-ledger.jsonl");
  const TimePoint now = at("2025-03-31T12:00:00Z");
  ledger.append(step("old", "S1", "2025-02-19T12:00:00Z"));  // 40 days
  const Entry recent = ledger.append(step("recent", "S1", "2025-03-30T12:00:00Z"));
  Entry odd = step("odd stamp");
  odd.ts = "yesterday";
  ledger.append(odd);
  Entry fractional = step("fractional", "S1", "2025-01-01T00:00:00Z");
  fractional.ts = "2025-01-01T00:00:00.5Z";
  ledger.append(fractional);
  write(ledger.url(), "junk\n");
  // Thirty days before this moment is 2025-03-01T12:00Z, so the entry of 19 February goes and the
  // one of 30 March stays. The junk line vanishes in the same rewrite but is not part of the
  // returned count.
  EXPECT_EQ(ledger.prune(30, now), 1);
  // The fractional stamp names a January day, well past the limit, and still survives: a stamp
  // that does not parse gives no age, and an entry of unknown age is kept.
  EXPECT_EQ(ledger.all(), (std::vector<Entry>{recent, odd, fractional}));
  EXPECT_EQ(contents(ledger.url()).find("junk"), std::string::npos);
  struct stat before {};
  ::stat(ledger.url().c_str(), &before);
  EXPECT_EQ(ledger.prune(30, now), 0);
  struct stat after {};
  ::stat(ledger.url().c_str(), &after);
  // A rewrite that puts a new file in place of the old one would change the inode number.
  EXPECT_EQ(before.st_ino, after.st_ino) << "a prune with nothing to drop writes nothing";
  EXPECT_EQ(ledger.prune(0, at("2030-01-01T00:00:00Z")), 1);
  EXPECT_EQ(ledger.all().size(), 2u);  // the two unparseable stamps survive
}

TEST(ActionLedger, LeftoverTemporariesAreDeletedNeverPromoted) {
  test::TempDir dir;
  ActionLedger ledger(dir / "action-ledger.jsonl");
  const Entry kept = ledger.append(step("kept"));
  const fs::path leftover = dir / ".action-ledger.jsonl.tmp-0000";
  // The leftover holds a complete, valid entry, so reading it or renaming it into place would show
  // up in the result.
  write(leftover, *step("stale").encodeLine() + "\n");
  // Reading is enough to clear the leftover; no append or prune comes in between.
  EXPECT_EQ(ledger.all(), std::vector<Entry>{kept});
  EXPECT_FALSE(fs::exists(leftover));
}

TEST(ActionLedger, OddFilesAndFoldersLoseNothingAndNeverHang) {
  test::TempDir dir;
  {
    ActionLedger ledger(dir / "folder.jsonl");
    fs::create_directory(ledger.url());
    // With a folder at the ledger's path nothing can be stored, and append still must not throw.
    ledger.append(step("x"));
    EXPECT_TRUE(ledger.all().empty());
  }
  {
    ActionLedger ledger(dir / "fifo.jsonl");
    ASSERT_EQ(::mkfifo(ledger.url().c_str(), 0600), 0);
    // Opening one end of a FIFO normally blocks until the other end is opened, which nobody does
    // here. A plain open in append, all or prune would therefore never return.
    EXPECT_TRUE(test::finishesInAChild([&] {
      ledger.append(step("x"));
      return ledger.all().empty() && ledger.prune(1, at("2030-01-01T00:00:00Z")) == 0;
    }));
  }
  {
    const fs::path agent = dir / "ro";
    fs::create_directory(agent);
    test::ReadOnlyFolder readOnly(agent);
    // Runs only while the helper reports the folder as read-only; a superuser, for one, is not
    // held back by permission bits.
    if (readOnly.active()) {
      ActionLedger ledger(agent / "action-ledger.jsonl");
      const Entry e = step("x");
      // Append returns the entry even when nothing reached the disk, so its return value is no
      // proof of a write.
      EXPECT_EQ(ledger.append(e), e);  // swallowed
      EXPECT_TRUE(ledger.all().empty());
    }
  }
}

// 8 MB of blank lines around one entry read that entry within 64 MB of memory: lines are
// read one by one (all() reserved an entry per line feed, 10 GB, and threw bad_alloc).
TEST(ActionLedger, BlankLinesCostNoMemoryWhenRead) {
#ifdef LUMO_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit and the sanitizer's shadow memory do not mix";
#endif
  test::TempDir dir;
  ActionLedger ledger(dir / "action-ledger.jsonl");
  const std::string blank(std::size_t{4} << 20, '\n');
  const Entry a = step("a");
  // The entry lies between two runs of 4,194,304 line feeds, so the reader has to get through
  // blank lines both before and after it.
  write(ledger.url(), blank + *a.encodeLine() + "\n" + blank);
  EXPECT_TRUE(test::holdsWithinMemory(rlim_t{64} << 20,
                                      [&] { return ledger.all() == std::vector<Entry>{a}; }));
}

TEST(ActionLedger, ForkedWritersAndARacingPruneLoseNothing) {
  test::TempDir dir;
  const fs::path url = dir / "agent" / "action-ledger.jsonl";
  constexpr int kWriters = 4;
  const int kEach = test::soakRounds(200);
  // Child 4 prunes over and over while the others append; nothing it sees is old enough to
  // drop, but every rewrite races the appends.
  EXPECT_TRUE(test::holdsInChildren(kWriters + 1, [&](int i) {
    // Each child builds its own ledger on the shared path, so an in-process lock could not keep
    // them apart.
    ActionLedger ledger(url);
    if (i == kWriters) {
      for (int n = 0; n < 40; ++n) {
        // A fresh entry from the year 2000 in each round gives prune something to drop. That
        // forces a rewrite, while a prune with nothing to drop leaves the file alone and would not
        // race the appends.
        Entry old = step("old");
        old.ts = "2000-01-01T00:00:00Z";
        ledger.append(old);
        // The writers' entries are dated 4 March, less than 28 days before this moment, so the
        // 30-day limit spares them. At least this round's old entry must go.
        if (ledger.prune(30, at("2025-04-01T00:00:00Z")) < 1) return false;
      }
      return true;
    }
    for (int n = 0; n < kEach; ++n)
      ledger.append(step("w" + std::to_string(i) + "-" + std::to_string(n)));
    return true;
  }));
  ActionLedger ledger(url);
  const auto all = ledger.all();
  // Only the writers' entries are left, as each old one was pruned in its own round. With 200
  // entries per writer that makes 800.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kWriters * kEach));
  const std::string raw = contents(url);
  // One line feed per entry means that no blank, torn or undecodable line was left behind.
  EXPECT_EQ(static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\n')), all.size());
}

}  // namespace
}  // namespace lumo
