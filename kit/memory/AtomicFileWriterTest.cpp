/*
 * Exercises atomic whole-file writes and the recovery of temporaries that interrupted writes leave
 * beside their target. The tests plant files named ".data.json.tmp-<suffix>" by hand to stand for
 * killed writes, run a write or a recovery, then check both the target's bytes and which
 * temporaries remain. Each test works in its own temporary folder, but the table of folders known
 * to be clean lives as long as the process, keyed by target path.
 */
#include "kit/memory/AtomicFileWriter.hpp"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::countFilesNamed;
using test::slurp;
using test::TempFolder;
using test::writeFixture;

// Sets a leftover's modification time, so "newest" does not depend on the clock's grain.
void touchAt(const fs::path& path, int secondsAgo) {
  // Index 0 is the access time and index 1 the modification time; recovery compares only the
  // latter. A failed assertion here leaves this helper, not the test that called it.
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(AtomicFileWriter, WritesIntoNewFoldersAndLeavesNoTemporary) {
  TempFolder temp;
  const auto target = temp / "a" / "b" / "data.json";
  EXPECT_TRUE(AtomicFileWriter::write("[1]", target));
  EXPECT_EQ(slurp(target), "[1]");
  EXPECT_TRUE(AtomicFileWriter::write("[2]", target));
  EXPECT_EQ(slurp(target), "[2]");
  EXPECT_EQ(countFilesNamed(temp.path(), ".tmp-"), 0);
}

TEST(AtomicFileWriter, FailedWriteKeepsTheOldContent) {
  TempFolder temp;
  const auto target = temp / "data.json";
  ASSERT_TRUE(AtomicFileWriter::write("old", target));
  // The temporary is created beside the target, so a folder that refuses new entries fails the
  // write before any rename could touch the old content.
  test::ReadOnlyFolder readOnly(temp.path());
  if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  EXPECT_FALSE(AtomicFileWriter::write("new", target));
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(countFilesNamed(temp.path(), ".tmp-"), 0);
  // A target whose folder cannot be created fails the same way.
  EXPECT_FALSE(AtomicFileWriter::write("x", temp / "sub" / "f.json"));
}

TEST(AtomicFileWriter, WriteLeavesOtherLeftoversForRecovery) {
  TempFolder temp;
  const auto target = temp / "data.json";
  writeFixture(temp / ".data.json.tmp-OLD", "[\"old\"]");
  ASSERT_TRUE(AtomicFileWriter::write("[]", target));
  EXPECT_TRUE(fs::exists(temp / ".data.json.tmp-OLD"));
}

TEST(AtomicFileWriterRecovery, PromotesTheNewestCompleteLeftover) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>>
        leftovers;  // name suffix, bytes (oldest first)
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, "[\"current\"]"},
      {"one valid", {{"A", "[\"rolled\"]"}}, "[\"rolled\"]"},
      {"newest by time, not by name", {{"Z", "[\"older\"]"}, {"A", "[\"newer\"]"}}, "[\"newer\"]"},
      {"torn newest is skipped", {{"A", "[\"whole\"]"}, {"B", "[\"to"}}, "[\"whole\"]"},
      {"only torn ones", {{"A", "[{\"desc"}, {"B", ""}}, "[\"current\"]"},
      {"wrong format", {{"A", "{\"an\": \"object\"}"}}, "[\"current\"]"},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    const auto target = temp / "data.json";
    writeFixture(target, "[\"current\"]");
    // Ages fall by ten seconds per leftover: with two, the first is 20 seconds old and the second
    // 10, so in the by-time case "A" beats "Z" although its name sorts lower. The target was
    // written just now and is younger than them all, yet a complete leftover still replaces it:
    // recovery never looks at the target's own time.
    int age = static_cast<int>(c.leftovers.size()) * 10;
    for (const auto& [suffix, bytes] : c.leftovers) {
      const auto leftover = temp / (".data.json.tmp-" + suffix);
      writeFixture(leftover, bytes);
      touchAt(leftover, age);
      age -= 10;
    }
    writeFixture(temp / ".other.json.tmp-X", "[\"not ours\"]");

    // The array validator is what makes the wrong-format case fail over to the current content;
    // the default one accepts any JSON document and would promote the object.
    AtomicFileWriter::recoverIfNeeded(target, AtomicFileWriter::isJsonArray);
    EXPECT_EQ(slurp(target), c.expected) << c.name;
    // Refused leftovers are deleted too, even when none is promoted.
    EXPECT_EQ(countFilesNamed(temp.path(), ".data.json.tmp-"), 0) << c.name;
    EXPECT_EQ(slurp(temp / ".other.json.tmp-X"), "[\"not ours\"]") << c.name;
  }
}

TEST(AtomicFileWriterRecovery, RestoresAMissingTargetAndToleratesAMissingFolder) {
  TempFolder temp;
  writeFixture(temp / ".data.json.tmp-A", "[1]");
  AtomicFileWriter::recoverIfNeeded(temp / "data.json");
  EXPECT_EQ(slurp(temp / "data.json"), "[1]");
  EXPECT_NO_THROW(AtomicFileWriter::recoverIfNeeded(temp / "missing" / "data.json"));
  EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST(AtomicFileWriterRecovery, RemoveLeftoversPromotesNothing) {
  TempFolder temp;
  writeFixture(temp / "q.json", "[1]");
  // A complete document, which recovery would have promoted.
  writeFixture(temp / ".q.json.tmp-A", "[2]");
  AtomicFileWriter::removeLeftovers(temp / "q.json");
  EXPECT_EQ(slurp(temp / "q.json"), "[1]");
  EXPECT_EQ(countFilesNamed(temp.path(), ".tmp-"), 0);
}

// A read that found the folder clean is not listed again until the folder changes; a
// write killed afterwards, in this process or another, is still rolled forward by the next
// read. The folder first settles, so the clean read is remembered.
TEST(AtomicFileWriterRecovery, AWriteKilledAfterACleanReadIsStillRecovered) {
  const std::vector<std::string> writers = {"this process", "another process"};
  for (const auto& writer : writers) {
    TempFolder temp;
    const auto target = temp / "data.json";
    writeFixture(target, "[\"old\"]");
    // Made before the wait, so that taking the lock later need not add an entry and the leftover
    // alone changes the folder's stamp.
    writeFixture(target.string() + ".lock", "");
    // A stamp younger than the settling time is not remembered, and the test would then pass
    // without ever reaching the remembered path.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    // The first call lists the folder and remembers its stamp; the second finds that stamp and
    // returns without listing.
    for (int i = 0; i < 2; ++i) AtomicFileWriter::recoverIfNeeded(target);
    EXPECT_EQ(slurp(target), "[\"old\"]") << writer;

    const auto leftover = temp / ".data.json.tmp-K";
    if (writer == "this process") {
      writeFixture(leftover, "[\"new\"]");
    } else {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The child leaves through _exit on either outcome: a return or a failed assertion here
      // would run the rest of the tests a second time in the copy.
      if (child == 0) {
        FILE* f = std::fopen(leftover.c_str(), "w");
        const bool ok = f && std::fputs("[\"new\"]", f) >= 0 && std::fclose(f) == 0;
        ::_exit(ok ? 0 : 1);
      }
      int status = 0;
      // Waiting ensures the leftover is completely written before recovery reads it.
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer;
    }
    AtomicFileWriter::recoverIfNeeded(target);
    EXPECT_EQ(slurp(target), "[\"new\"]") << writer;
    EXPECT_EQ(countFilesNamed(temp.path(), ".data.json.tmp-"), 0) << writer;
  }
}

// Without the target's lock a leftover may be a live write's temporary: nothing is
// promoted or removed then, and a later read under the lock resolves it.
TEST(AtomicFileWriterRecovery, NothingIsResolvedWithoutTheLock) {
  TempFolder temp;
  const auto target = temp / "data.json";
  writeFixture(target, "[\"old\"]");
  writeFixture(temp / ".data.json.tmp-A", "[\"new\"]");
  fs::create_directories(temp / "data.json.lock");  // a lock file that cannot be opened
  AtomicFileWriter::recoverIfNeeded(target);
  EXPECT_EQ(slurp(target), "[\"old\"]");
  EXPECT_EQ(countFilesNamed(temp.path(), ".data.json.tmp-"), 1);

  // The refused attempt had listed a leftover, so it remembered nothing as clean, and the same
  // call now lists again and gets the lock.
  fs::remove(temp / "data.json.lock");
  AtomicFileWriter::recoverIfNeeded(target);
  EXPECT_EQ(slurp(target), "[\"new\"]");
  EXPECT_EQ(countFilesNamed(temp.path(), ".data.json.tmp-"), 0);
}

}  // namespace
}  // namespace lumo
