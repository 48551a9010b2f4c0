/*
 * Exercises the file lock with real threads and child processes. Two tests run a counter that
 * loses updates without exclusion, and the others check hand-over, release after a death or an
 * exception, and the unlocked fallback. Several would hang rather than fail if a lock were not
 * released, because acquiring has no timeout.
 */
#include "kit/base/FileLock.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "kit/base/test/Processes.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using TempFolder = test::TempDir;

std::string slurp(const fs::path& file) { return readFile(file).value_or("<missing>"); }
void writeFixture(const fs::path& file, const std::string& bytes) {
  writeFileAtomically(file, bytes);
}

// A missing or empty file counts as 0, so the first increment writes 1 without any setup.
int readCounter(const fs::path& file) {
  auto text = slurp(file);
  return text == "<missing>" || text.empty() ? 0 : std::stoi(text);
}

// A read-modify-write that loses updates unless the lock serialises it.
void incrementUnderLock(const fs::path& file) {
  FileLock::withLock(file, [&] {
    int value = readCounter(file);
    // Widens the gap between read and write: without the lock, two writers could both read 7 and
    // both write 8, losing one update.
    std::this_thread::yield();
    writeFixture(file, std::to_string(value + 1));
  });
}

TEST(FileLock, CreatesAnEmptyLockFileThatStays) {
  TempFolder temp;
  const auto file = temp / "sub" / "ledger.json";
  int value = FileLock::withLock(file, [] { return 42; });
  EXPECT_EQ(value, 42);
  EXPECT_EQ(FileLock::lockPath(file), temp / "sub" / "ledger.json.lock");
  EXPECT_TRUE(fs::is_regular_file(FileLock::lockPath(file)));
  EXPECT_EQ(fs::file_size(FileLock::lockPath(file)), 0u);
  // Locking creates the folder and the lock file, but not the guarded file itself.
  EXPECT_FALSE(fs::exists(file));
}

TEST(FileLock, ProcessesLoseNoUpdate) {
  TempFolder temp;
  const auto file = temp / "counter";
  constexpr int kProcesses = 4;
  const int kRounds = test::soakRounds(150);
  EXPECT_TRUE(test::holdsInChildren(kProcesses, [&](int) {
    for (int i = 0; i < kRounds; ++i) incrementUnderLock(file);
    return true;
  }));
  // With 150 rounds, 4 processes must reach exactly 600; a lower total means lost updates.
  EXPECT_EQ(readCounter(file), kProcesses * kRounds);
}

TEST(FileLock, ThreadsOfOneProcessExcludeEachOther) {
  TempFolder temp;
  const auto file = temp / "counter";
  const int rounds = test::soakRounds(150);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Threads exclude each other because flock belongs to the open file description, and each
    // acquisition opens its own.
    threads.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) incrementUnderLock(file);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(readCounter(file), 4 * rounds);
}

TEST(FileLock, AnotherProcessWaitsUntilTheHolderReleases) {
  // not soaked: one hand-over, in order.
  TempFolder temp;
  const auto file = temp / "data";
  const auto holding = temp / "holding";
  int pipeFds[2];
  // The pipe must exist before the child starts, so that both sides have its ends.
  ASSERT_EQ(::pipe(pipeFds), 0);

  test::Children holder(1, [&](int) {
    FileLock::withLock(file, [&] {
      // Written from inside the lock, so once the parent sees this file the lock is known to be
      // held.
      writeFixture(holding, "yes");
      char go;
      (void)::read(pipeFds[0], &go, 1);  // hold until the parent says so
      writeFixture(file, "holder");
    });
    return true;
  });
  while (!fs::exists(holding)) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  std::atomic<bool> entered = false;
  std::thread waiter([&] {
    FileLock::withLock(file, [&] {
      entered = true;
      EXPECT_EQ(slurp(file), "holder");  // ran only after the holder's body finished
    });
  });
  // Gives the waiter time to reach the lock. A slow start cannot fail the check below, since
  // entered is then false as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered);
  ASSERT_EQ(::write(pipeFds[1], "g", 1), 1);
  waiter.join();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(holder.succeeded());
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(FileLock, ALockHeldByADeadProcessIsReleased) {
  // not soaked: one death, in order.
  TempFolder temp;
  const auto file = temp / "data";
  EXPECT_TRUE(test::holdsInChildren(1, [&](int) -> bool {
    FileLock::Guard guard(file);
    ::_exit(0);  // no unlock, no destructor: the kernel drops the lock
  }));
  // Would wait forever if the dead child's lock were still held.
  EXPECT_EQ(FileLock::withLock(file, [] { return 7; }), 7);
}

TEST(FileLock, AThrowingBodyReleasesTheLockAndPassesItsError) {
  // not soaked: one hand-over, in order.
  TempFolder temp;
  const auto file = temp / "data";
  EXPECT_THROW(FileLock::withLock(file, []() -> int { throw std::runtime_error("body failed"); }),
               std::runtime_error);
  // Locks from another process, which shows that the exception released the lock for everyone and
  // not just for this thread.
  EXPECT_TRUE(test::holdsInChildren(1, [&](int) {
    FileLock::withLock(file, [] {});
    return true;
  }));
}

TEST(FileLock, RunsTheBodyUnlockedWhenTheLockFileCannotBeOpened) {
  TempFolder temp;
  // A folder where the lock file should be: no open can succeed, even for root.
  fs::create_directories(temp / "data.lock");
  EXPECT_EQ(FileLock::withLock(temp / "data", [] { return 5; }), 5);
  FileLock::Guard guard(temp / "data");
  EXPECT_FALSE(guard.locked());

  fs::create_directories(temp / "ro");
  test::ReadOnlyFolder readOnly(temp / "ro");
  // Permission bits do not stop root, for example. The checks above have already run by the time
  // this skips.
  if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  EXPECT_EQ(FileLock::withLock(temp / "ro" / "data", [] { return 6; }), 6);
  EXPECT_FALSE(fs::exists(temp / "ro" / "data.lock"));
}

}  // namespace
}  // namespace lumo
