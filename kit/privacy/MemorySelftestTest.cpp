/*
 * Runs the whole memory self-check against the file store, the SQLite store and a store whose
 * methods all throw, and tests the run itself as well as its reports. `runWith` gathers the
 * labelled results into a `SelftestRun`, from which each test reads the number of reports, the
 * failing labels and whether a scratch folder was left behind. The two real stores must pass
 * everything; the throwing one must still yield the same number of reports.
 */
#include "kit/privacy/MemorySelftest.hpp"

#include <iostream>

#include <gtest/gtest.h>

#include "kit/base/Error.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/privacy/test/SelftestRun.hpp"

namespace lumo {
namespace {

// Merge 12, refile 7, edit 5, policy 5, forget-space 13, last hour 4, today 2, range 3,
// fact 5, one run 8, canary 4.
constexpr std::size_t kChecks = 68;

struct ThrowingStore final : MemoryStore {
  void addCommitments(const std::optional<std::string>&,
                      const std::vector<StoredCommitment>&) override {
    throw Error("down");
  }
  std::vector<StoredCommitment> commitments(const std::string&) override { throw Error("down"); }
  std::vector<StoredCommitment> globalCommitments() override { throw Error("down"); }
  void replaceCommitments(const std::optional<std::string>&,
                          const std::vector<StoredCommitment>&) override {
    throw Error("down");
  }
  void compact() override { throw Error("down"); }
};

// `label` and `make` are captured by reference, so the lambda is valid only during this call.
test::SelftestRun runWith(const std::string& label, const MemorySelftestStoreFactory& make) {
  return test::SelftestRun(
      [&](const auto& check) { runMemoryCorrectnessSelftest(check, label, make); });
}

TEST(MemorySelftest, FileStorePassesEveryCheck) {
  const auto run =
      runWith("file", [](const Workspace& ws) { return std::make_shared<FileMemoryStore>(ws); });
  // Has to stop the test on a mismatch, because `front()` and `back()` below are undefined on an
  // empty vector.
  ASSERT_EQ(run.results.size(), kChecks);
  // Comparing with an empty list makes gtest print the failing labels.
  EXPECT_EQ(run.failures(), std::vector<std::string>{});
  EXPECT_EQ(run.results.front().first, "[file] merge: survivor gained the unique commitment");
  EXPECT_EQ(run.results.back().first, "[file] canary: ABSENT from space B recentMemory read");
  EXPECT_FALSE(run.leftScratch);
  std::cout << "memory self-check (file): " << run.results.size() << " checks in " << run.seconds
            << " s\n";
}

TEST(MemorySelftest, SQLiteStorePassesEveryCheck) {
  const auto run = runWith(
      "sqlite", [](const Workspace& ws) { return std::make_shared<SQLiteMemoryStore>(ws); });
  ASSERT_EQ(run.results.size(), kChecks);
  EXPECT_EQ(run.failures(), std::vector<std::string>{});
  EXPECT_FALSE(run.leftScratch);
  std::cout << "memory self-check (sqlite): " << run.results.size() << " checks in " << run.seconds
            << " s\n";
}

TEST(MemorySelftest, AStoreThatThrowsEverywhereStillGetsEveryReport) {
  const auto run =
      runWith("broken", [](const Workspace&) { return std::make_shared<ThrowingStore>(); });
  ASSERT_EQ(run.results.size(), kChecks);
  // Some failures are required: a run that passed everything here would not be looking at the
  // store.
  EXPECT_FALSE(run.failures().empty());
  EXPECT_FALSE(run.leftScratch);
}

}  // namespace
}  // namespace lumo
