/*
 * Exercises the file lock across threads and forked processes. The counter tests run unprotected
 * read-modify-write steps under the lock and compare the final count, while the others use forked
 * children to hold, abandon or retake it. A child reports back only through files and its exit
 * code, because a check that fails in its copy of the test framework is not seen by the parent.
 */
#include "kit/memory/FileLock.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::slurp;
using test::TempFolder;
using test::writeFixture;

// A missing file and an empty one both count as 0, so the first increment needs no setup;
// std::stoi would throw on either text.
int readCounter(const fs::path& file) {
  auto text = slurp(file);
  return text == "<missing>" || text.empty() ? 0 : std::stoi(text);
}

// A read-modify-write that loses updates unless the lock serialises it.
void incrementUnderLock(const fs::path& file) {
  FileLock::withLock(file, [&] {
    int value = readCounter(file);
    // Gives others a chance to run between the read and the write, so a lock that failed to
    // exclude them would show as a lost update.
    std::this_thread::yield();
    writeFixture(file, std::to_string(value + 1));
  });
}

// Runs `work` in a forked child and returns its pid. The child never returns into the
// test framework.
template <class Work>
pid_t spawn(Work&& work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 0;
    try {
      work();
    } catch (...) {
      // An exception becomes exit code 1, which the parent sees through waitFor.
      code = 1;
    }
    ::_exit(code);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit code can equal, since those run from 0 to
  // 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileLock, CreatesAnEmptyLockFileThatStays) {
  TempFolder temp;
  // The folder "sub" does not exist yet: taking the lock has to create it, but not the data file.
  const auto file = temp / "sub" / "ledger.json";
  int value = FileLock::withLock(file, [] { return 42; });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(FileLock::lockPath(file), temp / "sub" / "ledger.json.lock");
  EXPECT_TRUE(fs::is_regular_file(FileLock::lockPath(file)));
  EXPECT_EQ(fs::file_size(FileLock::lockPath(file)), 0u);
  EXPECT_FALSE(fs::exists(file));
}

TEST(FileLock, ProcessesLoseNoUpdate) {
  TempFolder temp;
  const auto file = temp / "counter";
  constexpr int kProcesses = 4, kRounds = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // All children start before the first wait, so their rounds overlap. Four times 150 increments
    // must leave exactly 600.
    children.push_back(spawn([&] {
      for (int i = 0; i < kRounds; ++i) incrementUnderLock(file);
    }));
  }
  for (pid_t child : children) EXPECT_EQ(waitFor(child), 0);
  EXPECT_EQ(readCounter(file), kProcesses * kRounds);
}

TEST(FileLock, ThreadsOfOneProcessExcludeEachOther) {
  TempFolder temp;
  const auto file = temp / "counter";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Threads need their own test: a lock owned by the whole process, as POSIX record locks are,
    // would let them all in at once.
    threads.emplace_back([&] {
      for (int i = 0; i < 150; ++i) incrementUnderLock(file);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(readCounter(file), 600);
}

TEST(FileLock, AnotherProcessWaitsUntilTheHolderReleases) {
  TempFolder temp;
  const auto file = temp / "data";
  const auto holding = temp / "holding";
  int pipeFds[2];
  // Made before the fork so that the child inherits both ends.
  ASSERT_EQ(::pipe(pipeFds), 0);

  pid_t holder = spawn([&] {
    FileLock::withLock(file, [&] {
      // Written from inside the lock, so once the parent sees this file the lock is certainly
      // held.
      writeFixture(holding, "yes");
      char go;
      (void)::read(pipeFds[0], &go, 1);  // hold until the parent says so
      writeFixture(file, "holder");
    });
  });
  while (!fs::exists(holding)) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  std::atomic<bool> entered = false;
  std::thread waiter([&] {
    FileLock::withLock(file, [&] {
      entered = true;
      EXPECT_EQ(slurp(file), "holder");  // ran only after the holder's body finished
    });
  });
  // Time for the waiter to reach the lock and, if it were not excluded, to enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered);
  // One byte ends the holder's read; it then writes the file and releases the lock, which lets the
  // waiter in.
  ASSERT_EQ(::write(pipeFds[1], "g", 1), 1);
  waiter.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(waitFor(holder), 0);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(FileLock, ALockHeldByADeadProcessIsReleased) {
  TempFolder temp;
  const auto file = temp / "data";
  pid_t dying = spawn([&] {
    FileLock::Guard guard(file);
    ::_exit(0);  // no unlock, no destructor: the kernel drops the lock
  });
  // Waits for the child to be gone first, so the lock taken next was left by a dead process.
  EXPECT_EQ(waitFor(dying), 0);
  EXPECT_EQ(FileLock::withLock(file, [] { return 7; }), 7);
}

TEST(FileLock, AThrowingBodyReleasesTheLockAndPassesItsError) {
  TempFolder temp;
  const auto file = temp / "data";
  EXPECT_THROW(FileLock::withLock(file, []() -> int { throw std::runtime_error("body failed"); }),
               std::runtime_error);
  // Retaken from another process, whose exit code 0 shows that it got through.
  pid_t other = spawn([&] { FileLock::withLock(file, [] {}); });
  EXPECT_EQ(waitFor(other), 0);
}

TEST(FileLock, RunsTheBodyUnlockedWhenTheLockFileCannotBeOpened) {
  TempFolder temp;
  // A folder where the lock file should be: no open can succeed, even for root.
  fs::create_directories(temp / "data.lock");
  // Failing to lock is not an error: the body still runs and its value comes back. Code that needs
  // to know asks the guard's locked().
  EXPECT_EQ(FileLock::withLock(temp / "data", [] { return 5; }), 5);
  FileLock::Guard guard(temp / "data");
  EXPECT_FALSE(guard.locked());

  fs::create_directories(temp / "ro");
  test::ReadOnlyFolder readOnly(temp / "ro");
  // Permission bits do not stop root, for one, so the rest is skipped where the folder stays
  // writable.
  if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  EXPECT_EQ(FileLock::withLock(temp / "ro" / "data", [] { return 6; }), 6);
  EXPECT_FALSE(fs::exists(temp / "ro" / "data.lock"));
}

}  // namespace
}  // namespace lumo
