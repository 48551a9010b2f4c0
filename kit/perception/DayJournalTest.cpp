#include "kit/perception/DayJournal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayCache.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/perception/JournalFile.hpp"
#include "kit/perception/test/JournalFixtures.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define LUMO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_UNDER_ASAN 1
#endif
#endif

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::readBytes;
using test::runAt;
using test::writeBytes;

const std::string kDay = "2026-07-01";

class DayJournalTest : public ::testing::Test {
 protected:
  void SetUp() override { DayJournal::clearDayCache(); }
  test::TempDir tmp_;
  Workspace workspace_{tmp_.path()};
  DayJournal journal_{workspace_, std::make_shared<PassthroughJournalCodec>()};
  std::shared_ptr<const JournalCodec> sealed_ =
      std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 5));
};

TEST_F(DayJournalTest, FirstAppendCreatesTheFolderAndOneLine) {
  journal_.append(runAt(0), kDay);
  const fs::path file = tmp_.path() / "agent" / "journal" / "2026-07-01.jsonl";
  EXPECT_EQ(journal_.url(kDay), file);
  EXPECT_EQ(readBytes(file),
            R"({"app":"com.apple.mail","appName":"Mail","at":"2026-07-01T09:00:00Z","n":1,)"
            R"("until":"2026-07-01T09:00:30Z"})"
            "\n");
}

TEST_F(DayJournalTest, AppendsReadBackInOrderAsSingleLines) {
  const std::vector<Observation> runs = {runAt(0, "acme", "Inbox", "a/b"), runAt(5),
                                         runAt(9, std::nullopt, "Draft")};
  for (const auto& r : runs) journal_.append(r, kDay);
  const std::string bytes = readBytes(journal_.url(kDay));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
  EXPECT_EQ(bytes.find("\n\n"), std::string::npos);
  EXPECT_EQ(journal_.day(kDay), runs);
}

TEST_F(DayJournalTest, ReadingSkipsBadLinesAndToleratesAMissingFinalLineFeed) {
  const std::string good1 = runAt(0).toJournalJson();
  const std::string good2 = runAt(5, "acme").toJournalJson();
  writeBytes(journal_.url(kDay), "\n" + good1 + "\n\ngarbage {\n" + good2);
  EXPECT_EQ(journal_.day(kDay), (std::vector{runAt(0), runAt(5, "acme")}));

  // A torn last line (a reader racing an append) is skipped, not fatal.
  writeBytes(journal_.url(kDay), good1 + "\n" + good2.substr(0, 20));
  EXPECT_EQ(journal_.day(kDay), std::vector{runAt(0)});
}

TEST_F(DayJournalTest, PlainAndSealedLinesMixUnderTheEncryptedCodec) {
  journal_.append(runAt(0), kDay);  // written before the key was resolved
  const DayJournal sealedJournal(journal_.dir(), sealed_);
  sealedJournal.append(runAt(5), kDay);
  sealedJournal.append(runAt(9), kDay);

  EXPECT_EQ(sealedJournal.day(kDay), (std::vector{runAt(0), runAt(5), runAt(9)}));
  DayJournal::clearDayCache();
  EXPECT_EQ(journal_.day(kDay), std::vector{runAt(0)});
  EXPECT_EQ(readBytes(journal_.url(kDay)).find("com.apple.mail", 20), std::string::npos);
}

// Issue 91: a sealed day copied through a tool that writes Windows line ends read 0 runs.
TEST_F(DayJournalTest, ASealedDayWithWindowsLineEndsReadsEveryRun) {
  const DayJournal sealedJournal(journal_.dir(), sealed_);
  for (const int at : {0, 5, 9}) sealedJournal.append(runAt(at), kDay);
  std::string crlf;
  for (const char c : readBytes(journal_.url(kDay))) crlf += c == '\n' ? "\r\n" : std::string(1, c);
  writeBytes(journal_.url(kDay), crlf);
  DayJournal::clearDayCache();
  EXPECT_EQ(sealedJournal.day(kDay), (std::vector{runAt(0), runAt(5), runAt(9)}));
}

// Sealed-only (the app's mode): a line reaches the disk only sealed. Without a key, with
// a key no seal can use, the line is dropped; the sealed journal writes as before.
TEST_F(DayJournalTest, SealedOnlyDropsEveryLineItsCodecCannotSeal) {
  DayJournal::setSealedOnly(true);
  const std::vector<std::shared_ptr<const JournalCodec>> unsealing = {
      std::make_shared<PassthroughJournalCodec>(),
      std::make_shared<EncryptedJournalCodec>(crypto::Bytes(7, 1))};
  for (const auto& codec : unsealing) {
    DayJournal(journal_.dir(), codec).append(runAt(0), kDay);
    EXPECT_FALSE(fs::exists(journal_.url(kDay)));
  }
  const DayJournal sealedJournal(journal_.dir(), sealed_);
  sealedJournal.append(runAt(5), kDay);
  DayJournal::setSealedOnly(false);
  EXPECT_EQ(sealedJournal.day(kDay), std::vector{runAt(5)});
  EXPECT_EQ(readBytes(journal_.url(kDay)).find("com.apple.mail"), std::string::npos);
}

// While the keyring is still asked for the key, what a journal without one is handed waits
// in memory (never on disk) and is written sealed, in its order and before anything newer,
// when the key comes; when none comes it is dropped and each drop logged. Two journals (the
// main and the promise one) share the wait.
TEST_F(DayJournalTest, LinesBeforeTheKeyWaitInMemoryAndAreSealedInOrderWhenItComes) {
  const DayJournal promises(tmp_.path() / "promises", std::make_shared<PassthroughJournalCodec>());
  struct Case {
    std::string name;
    bool keyComes;
  };
  for (const Case& c : {Case{"the key comes", true}, Case{"the keyring refuses", false}}) {
    SCOPED_TRACE(c.name);
    journal_.forgetAll();
    promises.forgetAll();
    std::vector<std::string> logged;
    ScopedLogCapture capture([&](const std::string& line) { logged.push_back(line); });
    DayJournal::setSealedOnly(true);
    DayJournal::setHoldingForKey(true);
    journal_.append(runAt(0, std::nullopt, "Ledger draft"), kDay);
    promises.append(runAt(1), kDay);
    journal_.append(runAt(2), kDay);
    EXPECT_EQ(DayJournal::heldCount(), 3u);
    EXPECT_FALSE(fs::exists(journal_.url(kDay)));
    EXPECT_FALSE(fs::exists(promises.url(kDay)));

    if (c.keyComes) {
      // A journal given the key before the release writes its day's held lines first.
      DayJournal(journal_.dir(), sealed_).append(runAt(3), kDay);
      EXPECT_EQ(DayJournal::heldCount(), 1u);
      DayJournal::releaseHeld(*sealed_);
      DayJournal(journal_.dir(), sealed_).append(runAt(4), kDay);
    } else {
      DayJournal::setHoldingForKey(false);
      journal_.append(runAt(5), kDay);  // no longer waiting: dropped at once
    }
    DayJournal::setSealedOnly(false);
    EXPECT_EQ(DayJournal::heldCount(), 0u);

    const auto drops =
        std::count(logged.begin(), logged.end(),
                   "lumo \u27eb privacy: journal line dropped: no journal key to seal it");
    if (c.keyComes) {
      EXPECT_EQ(
          DayJournal(journal_.dir(), sealed_).day(kDay),
          (std::vector{runAt(0, std::nullopt, "Ledger draft"), runAt(2), runAt(3), runAt(4)}));
      EXPECT_EQ(DayJournal(promises.dir(), sealed_).day(kDay), std::vector{runAt(1)});
      EXPECT_EQ(readBytes(journal_.url(kDay)).find("Ledger draft"), std::string::npos);
      EXPECT_EQ(readBytes(journal_.url(kDay)).find("com.apple.mail"), std::string::npos);
      EXPECT_EQ(drops, 0);
    } else {
      EXPECT_FALSE(fs::exists(journal_.url(kDay)));
      EXPECT_FALSE(fs::exists(promises.url(kDay)));
      EXPECT_EQ(drops, 4);
    }
  }
}

// The wait is bounded: past kMaxHeldBytes a line is dropped as without a wait, and what
// was held within the bound is still written when the key comes.
TEST_F(DayJournalTest, TheWaitForTheKeyHoldsNoMoreThanItsBound) {
  DayJournal::setSealedOnly(true);
  DayJournal::setHoldingForKey(true);
  const std::string text(64 * 1024, 'w');
  const std::size_t line = runAt(0, std::nullopt, std::nullopt, text).toJournalJson().size();
  const std::size_t fits = DayJournal::kMaxHeldBytes / line;
  for (std::size_t i = 0; i < fits + 5; ++i)
    journal_.append(runAt(static_cast<int>(i % 60), std::nullopt, std::nullopt, text), kDay);
  EXPECT_EQ(DayJournal::heldCount(), fits);
  DayJournal::releaseHeld(*sealed_);
  DayJournal::setSealedOnly(false);
  EXPECT_EQ(DayJournal(journal_.dir(), sealed_).day(kDay).size(), fits);
}

TEST_F(DayJournalTest, EveryKindOfBadLineIsSkippedAndKeptByRunDeletion) {
  const DayJournal journal(journal_.dir(), sealed_);
  const std::string good = sealed_->encode(runAt(0).toJournalJson());
  const std::string target = sealed_->encode(runAt(5).toJournalJson());
  std::string flipped = good;
  flipped[30] = flipped[30] == 'A' ? 'B' : 'A';
  const std::vector<std::string> bad = {
      "garbage",
      runAt(7).toJournalJson().substr(0, 30),      // partial
      flipped,                                     // altered
      good.substr(0, good.size() - 4),             // truncated
      crypto::base64Encode(crypto::Bytes(20, 1)),  // too short
      EncryptedJournalCodec(crypto::Bytes(32, 6)).encode(runAt(8).toJournalJson()),
      "eB==",  // padding bits
  };
  std::string bytes = "\n" + good + "\n" + target + "\n";
  for (const auto& line : bad) bytes += line + "\n";
  bytes += runAt(9).toJournalJson();  // a plain line among sealed ones, no final line feed
  writeBytes(journal.url(kDay), bytes);

  EXPECT_EQ(journal.day(kDay), (std::vector{runAt(0), runAt(5), runAt(9)}));
  EXPECT_TRUE(journal.forgetRun(kDay, runAt(5).at, runAt(5).until, runAt(5).app, std::nullopt));
  std::string expected = good + "\n";
  for (const auto& line : bad) expected += line + "\n";
  expected += runAt(9).toJournalJson() + "\n";
  EXPECT_EQ(readBytes(journal.url(kDay)), expected);
}

TEST_F(DayJournalTest, DaysListsJsonlFilesAscending) {
  EXPECT_TRUE(journal_.days().empty());  // no folder yet
  for (const char* name :
       {"2026-07-02.jsonl", "2026-07-01.jsonl", "notes.txt", ".nosync", "2026-07-01.jsonl.lock"}) {
    writeBytes(journal_.dir() / name, "");
  }
  EXPECT_EQ(journal_.days(), (std::vector<std::string>{"2026-07-01", "2026-07-02"}));
}

TEST_F(DayJournalTest, LastWriteIsTheNewestDayWithItsFileModificationTime) {
  EXPECT_EQ(journal_.lastWrite(), std::nullopt);  // no folder
  fs::create_directories(journal_.dir());
  EXPECT_EQ(journal_.lastWrite(), std::nullopt);  // empty folder
  journal_.append(runAt(0), "2026-07-10");
  journal_.append(runAt(1), "2026-07-11");
  struct timespec stamps[2] = {{1'700'000'000, 0}, {1'700'000'123, 456'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, journal_.url("2026-07-11").c_str(), stamps, 0), 0);

  const auto last = journal_.lastWrite();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->day, "2026-07-11");
  ASSERT_TRUE(last->at);
  EXPECT_EQ(
      std::chrono::duration_cast<std::chrono::milliseconds>(last->at->time_since_epoch()).count(),
      1'700'000'123'456);
}

TEST_F(DayJournalTest, ForgetRunRemovesOnlyTheFirstMatchAndKeepsOtherBytes) {
  const DayJournal journal(journal_.dir(), sealed_);
  const Observation titled = runAt(0, "acme", "Inbox");
  const Observation untitled = runAt(0, "acme");
  journal.append(titled, kDay);
  journal.append(untitled, kDay);
  journal.append(runAt(5), kDay);
  journal.append(untitled, kDay);
  const auto before = test::readBytes(journal.url(kDay));
  const auto lines = [](const std::string& bytes) {
    std::vector<std::string> out;
    std::istringstream in(bytes);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };

  // A missing title matches only a run without a title, and only the first of two.
  EXPECT_TRUE(journal.forgetRun(kDay, untitled.at, untitled.until, untitled.app, std::nullopt));
  auto expected = lines(before);
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(lines(readBytes(journal.url(kDay))), expected);
  EXPECT_EQ(journal.day(kDay), (std::vector{titled, runAt(5), untitled}));

  const auto unchanged = readBytes(journal.url(kDay));
  EXPECT_FALSE(journal.forgetRun(kDay, titled.at, titled.until, titled.app, "Other"));
  EXPECT_FALSE(journal.forgetRun(kDay, titled.at, "2026-07-01T23:00:00Z", titled.app, "Inbox"));
  EXPECT_FALSE(journal.forgetRun("2026-07-09", titled.at, titled.until, titled.app, std::nullopt));
  EXPECT_EQ(readBytes(journal.url(kDay)), unchanged);
}

TEST_F(DayJournalTest, ForgetRunLeavesTheSameDayWhetherTheDayWasReadBeforeOrNot) {
  const DayJournal journal(journal_.dir(), sealed_);
  struct Case {
    const char* name;
    bool readFirst;
    bool undecodableLine;
    bool changedAfterRead;  // a line added behind the reader's back
  };
  const Case cases[] = {
      {"not read", false, false, false},
      {"read", true, false, false},
      {"read, with a line it cannot decode", true, true, false},
      {"read, then changed on disk", true, false, true},
  };
  for (const auto& c : cases) {
    DayJournal::clearDayCache();
    std::string bytes;
    for (int minute : {0, 5, 0, 7}) bytes += sealed_->encode(runAt(minute).toJournalJson()) + "\n";
    if (c.undecodableLine) bytes += "not sealed\n";
    writeBytes(journal.url(kDay), bytes);
    if (c.readFirst) journal.day(kDay);
    const Observation target = c.changedAfterRead ? runAt(9, "acme") : runAt(0);
    std::vector<Observation> expected = {runAt(5), runAt(0), runAt(7)};
    if (c.changedAfterRead) {
      writeBytes(journal.url(kDay), bytes + sealed_->encode(target.toJournalJson()) + "\n");
      expected = {runAt(0), runAt(5), runAt(0), runAt(7)};
    }

    EXPECT_TRUE(journal.forgetRun(kDay, target.at, target.until, target.app, target.title))
        << c.name;
    EXPECT_EQ(journal.day(kDay), expected) << c.name;
    DayJournal::clearDayCache();
    EXPECT_EQ(journal.day(kDay), expected) << c.name << ", read again";
  }
}

TEST_F(DayJournalTest, ForgetRunKeepsLinesItCannotDecode) {
  const std::string foreign = EncryptedJournalCodec(crypto::Bytes(32, 9)).encode("{}");
  writeBytes(journal_.url(kDay), foreign + "\n" + runAt(0).toJournalJson() + "\nnot json\n");
  EXPECT_TRUE(journal_.forgetRun(kDay, runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt));
  EXPECT_EQ(readBytes(journal_.url(kDay)), foreign + "\nnot json\n");
}

TEST_F(DayJournalTest, ARunDeletionThatCannotBeWrittenIsNotReportedDone) {
  journal_.append(runAt(0), kDay);
  journal_.append(runAt(5), kDay);
  const std::string twoRuns = readBytes(journal_.url(kDay));
  const fs::path lonely = journal_.url("2026-07-02");
  journal_.append(runAt(0), "2026-07-02");
  {
    test::ReadOnlyFolder unwritable(journal_.dir());
    if (!unwritable.active()) GTEST_SKIP() << "cannot make a folder unwritable here";
    // One of two runs: the day cannot be rewritten; the only run: the file cannot go.
    EXPECT_FALSE(journal_.forgetRun(kDay, runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt));
    EXPECT_FALSE(
        journal_.forgetRun("2026-07-02", runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt));
  }
  EXPECT_EQ(readBytes(journal_.url(kDay)), twoRuns);
  EXPECT_EQ(journal_.day(kDay), (std::vector{runAt(0), runAt(5)}));
  EXPECT_EQ(journal_.day("2026-07-02"), std::vector{runAt(0)});
  EXPECT_TRUE(fs::exists(lonely));
}

TEST_F(DayJournalTest, ForgettingTheLastRunOrTheDayDeletesTheFile) {
  journal_.append(runAt(0), kDay);
  EXPECT_TRUE(journal_.forgetRun(kDay, runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt));
  EXPECT_FALSE(fs::exists(journal_.url(kDay)));
  EXPECT_TRUE(journal_.day(kDay).empty());

  journal_.append(runAt(0), kDay);
  journal_.forget(kDay);
  EXPECT_FALSE(fs::exists(journal_.url(kDay)));
  journal_.forget(kDay);  // already gone: nothing happens
  EXPECT_TRUE(journal_.day(kDay).empty());
}

TEST_F(DayJournalTest, WritesShowInTheNextReadEvenWithinOneClockTick) {
  journal_.append(runAt(0), kDay);
  EXPECT_EQ(journal_.day(kDay).size(), 1u);
  journal_.append(runAt(5), kDay);
  EXPECT_EQ(journal_.day(kDay).size(), 2u);
  journal_.forgetRun(kDay, runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt);
  EXPECT_EQ(journal_.day(kDay), std::vector{runAt(5)});
  journal_.forget(kDay);
  EXPECT_TRUE(journal_.day(kDay).empty());
}

TEST_F(DayJournalTest, AnAppendDropsTheDaysCachedReadHoweverItsFolderIsSpelled) {
  const std::string root = tmp_.path().string();
  for (const std::string dir : {root + "/plain", root + "/slash/", root + "/dot/./x/..", root}) {
    DayJournal::clearDayCache();
    const DayJournal journal(dir, std::make_shared<PassthroughJournalCodec>());
    journal.append(runAt(0), kDay);
    ASSERT_EQ(journal.day(kDay).size(), 1u) << dir;
    ASSERT_EQ(DayCache::shared().size(), 1u) << dir;
    journal.append(runAt(5), kDay);
    EXPECT_EQ(DayCache::shared().size(), 0u) << dir;
    EXPECT_EQ(journal.day(kDay).size(), 2u) << dir;
  }
}

TEST_F(DayJournalTest, AppendingAfterATornLineStartsOnAFreshLine) {
  writeBytes(journal_.url(kDay), runAt(0).toJournalJson() + "\n{\"at\":\"2026");
  journal_.append(runAt(5), kDay);
  EXPECT_EQ(journal_.day(kDay), (std::vector{runAt(0), runAt(5)}));
  // Torn after this process's own append, by another writer: closed all the same.
  std::ofstream(journal_.url(kDay), std::ios::binary | std::ios::app) << "{\"at\":\"2026";
  journal_.append(runAt(9), kDay);
  EXPECT_EQ(journal_.day(kDay), (std::vector{runAt(0), runAt(5), runAt(9)}));
}

TEST_F(DayJournalTest, UnsafeDayKeysReachNoFile) {
  journal_.append(runAt(0), kDay);
  writeBytes(tmp_.path() / "agent" / "outside.jsonl", runAt(0).toJournalJson() + "\n");
  for (const std::string& key :
       std::vector<std::string>{"", ".", "..", "../outside", "a/b", std::string("x\0y", 3)}) {
    journal_.append(runAt(5), key);
    EXPECT_TRUE(journal_.day(key).empty()) << key;
    EXPECT_FALSE(journal_.forgetRun(key, runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt));
    journal_.forget(key);
  }
  EXPECT_TRUE(fs::exists(tmp_.path() / "agent" / "outside.jsonl"));
  EXPECT_EQ(journal_.days(), std::vector<std::string>{kDay});
  EXPECT_EQ(journal_.day(kDay), std::vector{runAt(0)});
}

TEST_F(DayJournalTest, NothingIsReadOrWrittenThroughLinksOrSpecialFilesAtADayPath) {
  // A link could send appends into any file of the operator's; a FIFO or a device would
  // block the reader (or the main thread's append) or never end.
  const fs::path outside = tmp_.path() / "notes.md";
  writeBytes(outside, runAt(0).toJournalJson() + "\n");
  journal_.append(runAt(0), kDay);  // creates the folder
  fs::create_symlink(outside, journal_.url("2026-07-02"));
  fs::create_symlink("/dev/zero", journal_.url("2026-07-03"));
  ASSERT_EQ(::mkfifo(journal_.url("2026-07-04").c_str(), 0600), 0);
  // Both ends held open here, so a reader of the FIFO would wait forever for its end.
  UniqueFd fifo(::open(journal_.url("2026-07-04").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(fifo);

  for (const std::string day : {"2026-07-02", "2026-07-03", "2026-07-04"}) {
    SCOPED_TRACE(day);
    EXPECT_TRUE(journal_.day(day).empty());
    journal_.append(runAt(5), day);
    EXPECT_FALSE(journal_.forgetRun(day, runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt));
  }
  EXPECT_EQ(readBytes(outside), runAt(0).toJournalJson() + "\n");
  char byte = 0;
  const ssize_t got = ::read(fifo.get(), &byte, 1);
  const int error = errno;
  EXPECT_EQ(got, -1);  // nothing was written into the FIFO
  EXPECT_EQ(error, EAGAIN);

  // Forgetting removes the entries themselves, never what a link points at.
  journal_.forget("2026-07-02");
  journal_.forget("2026-07-04");
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal_.url("2026-07-02"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal_.url("2026-07-04"))));
  EXPECT_EQ(readBytes(outside), runAt(0).toJournalJson() + "\n");
  EXPECT_EQ(journal_.day(kDay), std::vector{runAt(0)});
}

TEST_F(DayJournalTest, ConcurrentFirstAppendsFromTwoProcessesKeepEveryLine) {
  const int kPerProcess = test::soakRounds(200);
  auto appendAll = [&](int base) {
    for (int i = 0; i < kPerProcess; ++i) {
      Observation o = runAt(0);
      o.n = base + i;
      journal_.append(o, kDay);
    }
  };
  test::Children child(1, [&](int) {
    appendAll(0);
    return true;
  });
  appendAll(1000);
  EXPECT_TRUE(child.succeeded());
  EXPECT_EQ(journal_.day(kDay).size(), static_cast<std::size_t>(2 * kPerProcess));
}

// Whether a process waits for a lock on the file with this inode: /proc/locks lists
// waiters with "->" and the file as "<major>:<minor>:<inode>".
bool someoneWaitsToLock(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string file = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
  }
  return false;
}

// An append that keeps finding its day replaced (a rewriter that always gets the new
// file first) follows the replacements for as long as they come; its line is never
// dropped. The replacements here run in lockstep with the appender's waits, so however
// many there are, it loses every race but the last.
TEST_F(DayJournalTest, AnAppendOutlastsAnyNumberOfReplacements) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the waiter";
  const int kReplacements = test::soakRounds(150);
  journal_.append(runAt(0), kDay);
  const fs::path file = journal_.url(kDay);
  const auto lockCurrent = [&] {
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_EQ(::flock(fd.get(), LOCK_EX), 0);
    return fd;
  };
  UniqueFd held = lockCurrent();
  std::atomic<bool> appended{false};
  std::thread appender([&] {
    journal_.append(runAt(5), kDay);
    appended = true;
  });
  for (int i = 0; i < kReplacements; ++i) {
    struct stat st {};
    ASSERT_EQ(::fstat(held.get(), &st), 0);
    while (!appended && !someoneWaitsToLock(st.st_ino)) std::this_thread::yield();
    if (appended) break;  // it gave up: the line is lost
    // The next version of the day, locked before it takes the name, like a rewriter that
    // wins the race for it.
    const fs::path next = file.string() + ".next";
    writeBytes(next, readBytes(file));
    UniqueFd nextFd(::open(next.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(nextFd.get(), LOCK_EX), 0);
    fs::rename(next, file);
    held = std::move(nextFd);  // the old version unlocks: the appender wakes on it
  }
  held.reset();
  appender.join();
  EXPECT_EQ(journal_.day(kDay), (std::vector{runAt(0), runAt(5)}));
}

TEST_F(DayJournalTest, ADayTooLargeToReadWholeReadsWithinItsBoundWithoutThrowing) {
  journal_.append(runAt(0), kDay);
  // Sparse: the size costs no disk, but reading it whole would take all memory. The run
  // within the bound reads; a rewrite (which must carry the whole file) is refused.
  ASSERT_EQ(::truncate(journal_.url(kDay).c_str(), 64LL << 30), 0);
  EXPECT_NO_THROW({
    EXPECT_EQ(journal_.day(kDay).size(), 1u);
    EXPECT_FALSE(journal_.forgetRun(kDay, runAt(0).at, runAt(0).until, runAt(0).app, std::nullopt));
  });
}

TEST_F(DayJournalTest, ForgetAllRemovesTheFolderAndItsCacheEntriesOnly) {
  const DayJournal sibling(tmp_.path() / "agent" / "journal2",
                           std::make_shared<PassthroughJournalCodec>());
  journal_.append(runAt(0), kDay);
  sibling.append(runAt(0), kDay);
  journal_.day(kDay);
  sibling.day(kDay);
  const auto decodes = DayJournal::dayDecodeCount();

  journal_.forgetAll();
  EXPECT_FALSE(fs::exists(journal_.dir()));
  EXPECT_TRUE(journal_.day(kDay).empty());
  EXPECT_EQ(sibling.day(kDay).size(), 1u);
  EXPECT_EQ(DayJournal::dayDecodeCount(), decodes);  // the sibling's entry survived
}

TEST_F(DayJournalTest, DefaultCodecIsWhatNewJournalsGet) {
  // not soaked: in memory, nothing kept.
  const auto original = DayJournal::defaultCodec();
  DayJournal::setDefaultCodec(sealed_);
  const DayJournal journal(workspace_);
  DayJournal::setDefaultCodec(original);
  EXPECT_EQ(journal.codec(), sealed_);
  EXPECT_NE(DayJournal(workspace_).codec(), sealed_);
}

// The virtual memory this process maps now.
rlim_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Reads the day in a child whose address space may grow by `room` only; true when day()
// returned (without throwing) exactly `expected` observations.
bool readsWithin(const DayJournal& journal, rlim_t room, std::size_t expected) {
  return test::holdsInChildren(1, [&](int) {
    const rlim_t limit = addressSpaceInUse() + room;
    const rlimit space{limit, limit};
    ::setrlimit(RLIMIT_AS, &space);
    return journal.day(kDay).size() == expected;
  });
}

TEST_F(DayJournalTest, ADayIsReadLineByLineWithinItsBoundAndNeverThrows) {
#ifdef LUMO_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit and the sanitizer's shadow memory do not mix";
#endif
  const fs::path file = journal_.url(kDay);
  // Far more than any day: 40 MB of junk lines, then one run.
  fs::create_directories(file.parent_path());
  {
    std::ofstream out(file);
    const std::string junk = std::string(99, 'x') + "\n";
    for (std::size_t written = 0; written < (std::size_t{40} << 20); written += junk.size())
      out << junk;
  }
  journal_.append(runAt(1), kDay);
  ASSERT_GT(fs::file_size(file), std::uintmax_t{40} << 20);
  ASSERT_LT(fs::file_size(file), journal_file::kMaxDayBytes);
  EXPECT_TRUE(readsWithin(journal_, rlim_t{24} << 20, 1)) << "the file was held whole";
  DayJournal::clearDayCache();
  EXPECT_EQ(journal_.day(kDay).size(), 1u);

  // Past what a day can hold (a sparse file here): what lies within the bound is read,
  // nothing past it, nothing thrown.
  fs::resize_file(file, std::uintmax_t{900} << 20);
  DayJournal::clearDayCache();
  EXPECT_TRUE(readsWithin(journal_, rlim_t{256} << 20, 1));
  EXPECT_EQ(journal_.day(kDay).size(), 1u);
  EXPECT_TRUE(fs::exists(file)) << "a day past its bound is kept, not removed";
}

// A day at its bound refuses the line that would carry it past (it was appended, and
// the whole day then read as no runs at all), says so at the write, and keeps reading
// every run it holds.
TEST_F(DayJournalTest, ADayAtItsBoundRefusesTheNextLineAndKeepsItsRuns) {
  const fs::path file = journal_.url(kDay);
  journal_.append(runAt(1), kDay);
  {
    // Filled to 59 bytes short of the bound: no run fits.
    std::uintmax_t size = fs::file_size(file);
    std::ofstream out(file, std::ios::app);
    const std::string junk = std::string(1023, 'x') + "\n";
    for (; size + junk.size() + 64 < journal_file::kMaxDayBytes; size += junk.size()) out << junk;
    out << std::string(journal_file::kMaxDayBytes - size - 60, 'x') << "\n";
  }
  const auto before = fs::file_size(file);
  ASSERT_LT(before, journal_file::kMaxDayBytes);
  std::string logged;
  {
    ScopedLogCapture capture([&](const std::string& line) { logged += line + "\n"; });
    journal_.append(runAt(2), kDay);
  }
  EXPECT_EQ(fs::file_size(file), before) << "the line went past the bound";
  EXPECT_NE(logged.find("file full"), std::string::npos) << logged;
  DayJournal::clearDayCache();
  EXPECT_EQ(journal_.day(kDay).size(), 1u);
}

// A line cut across the read chunks, blank lines and a missing final line feed read as
// the whole-file split gives them.
TEST(JournalFile, StreamedLinesMatchTheWholeFileSplit) {
  test::TempDir tmp;
  const fs::path file = tmp / "day.jsonl";
  std::string bytes = "\n\nfirst\n" + std::string((1u << 20) + 17, 'y') + "\n\nlast";
  writeFileAtomically(file, bytes);
  const UniqueFd fd(::open(file.c_str(), O_RDONLY));
  std::vector<std::string> streamed;
  ASSERT_TRUE(
      journal_file::forEachLine(fd.get(), [&](std::string_view l) { streamed.emplace_back(l); }));
  std::vector<std::string> whole;
  for (const auto piece : journal_file::split(bytes)) whole.emplace_back(piece);
  EXPECT_EQ(streamed, whole);
}

}  // namespace
}  // namespace lumo
