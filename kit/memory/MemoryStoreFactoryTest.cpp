/*
 * Checks which back-end the factory hands out in each state of the workspace: no choice made,
 * SQLite chosen with no database yet, a database that does not open, a folder that refuses a new
 * one, and several processes creating it at once. The tests put store.json in place first, because
 * make reads the choice afresh on each call. They then judge the result by the dynamic type of the
 * returned pointer and by what is left on disk.
 */
#include "kit/memory/MemoryStoreFactory.hpp"

#include <gtest/gtest.h>

#include "kit/base/Error.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

using test::writeFixture;

struct MemoryStoreFactoryTest : test::TempWorkspace {
  std::filesystem::path db = workspace.agentDir() / "brain.db";

  bool isSQLite(const std::shared_ptr<MemoryStore>& store) {
    return std::dynamic_pointer_cast<SQLiteMemoryStore>(store) != nullptr;
  }
  bool isFile(const std::shared_ptr<MemoryStore>& store) {
    return std::dynamic_pointer_cast<FileMemoryStore>(store) != nullptr;
  }
};

TEST_F(MemoryStoreFactoryTest, WithoutAChoiceItIsTheFileStore) {
  EXPECT_TRUE(isFile(MemoryStoreFactory::make(workspace)));
  // The choice is case-sensitive: "SQLite" does not match "sqlite", so this still gives the file
  // store and no database appears.
  writeFixture(workspace.agentDir() / "store.json", R"({"backend": "SQLite"})");
  EXPECT_TRUE(isFile(MemoryStoreFactory::make(workspace)));
  EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(MemoryStoreFactoryTest, ChoosingSQLiteCreatesAnEmptyDatabase) {
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  // Written through the file store on purpose, so an empty read from the database below shows that
  // nothing was carried over.
  FileMemoryStore(workspace).addCommitments("acme", {{"in a file", "i_owe", std::nullopt, "x"}});
  auto store = MemoryStoreFactory::make(workspace);
  ASSERT_TRUE(isSQLite(store));
  EXPECT_TRUE(std::filesystem::exists(db));
  EXPECT_TRUE(store->commitments("acme").empty()) << "the factory copies nothing";
}

TEST_F(MemoryStoreFactoryTest, ADatabaseThatDoesNotOpenIsAnErrorNotTheFiles) {
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  // The path exists when the open fails, so make throws here instead of standing in the files.
  writeFixture(db, "not a database, just some text that fills more than a header........");
  std::vector<std::string> lines;
  ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });
  EXPECT_THROW(MemoryStoreFactory::make(workspace), Error);
  // The failed open must leave the bytes already there as they were.
  EXPECT_EQ(test::slurp(db).substr(0, 14), "not a database");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("lumo \u27EB memory: brain.db did not open")) << lines[0];
  EXPECT_EQ(test::countFilesNamed(workspace.spacesDir(), ".json"), 0);
}

TEST_F(MemoryStoreFactoryTest, TheFilesStandInOnlyWhenNoDatabaseCanBeMade) {
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  // The choice is saved before the folder is locked, because store.json lives in the same folder.
  test::ReadOnlyFolder readOnly(workspace.agentDir());
  if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  EXPECT_TRUE(isFile(MemoryStoreFactory::make(workspace)));
  EXPECT_FALSE(std::filesystem::exists(db));
}

// Processes taking their store at once while brain.db does not exist yet: each gets the
// database, none writes to the JSON files the database never reads.
TEST(MemoryStoreFactoryRaces, ProcessesCreatingTheDatabaseAtOnceAllGetIt) {
  constexpr int kProcesses = 4;
  const int trials = test::soakRounds(12);
  for (int trial = 0; trial < trials; ++trial) {
    test::TempDir tmp;
    const Workspace workspace(tmp.path());
    StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
    const auto go = tmp.path() / "go";
    test::Children children(kProcesses, [&](int p) {
      // All start together, as processes launched at once do.
      for (long spin = 0; spin < 500'000'000 && !std::filesystem::exists(go); ++spin) {
      }
      const auto store = MemoryStoreFactory::make(workspace);
      store->addCommitments("acme", {test::commitment("from " + std::to_string(p))});
      return std::dynamic_pointer_cast<SQLiteMemoryStore>(store) != nullptr;
    });
    // Creating this file releases the spinning children; their loop is bounded, so a child still
    // ends if it does not appear.
    writeFixture(go, "");
    EXPECT_TRUE(children.succeeded())
        << "trial " << trial << ": a process did not get the database";
    // Each child added one record, so four processes must leave four in the database.
    EXPECT_EQ(SQLiteMemoryStore(workspace).commitments("acme").size(),
              static_cast<std::size_t>(kProcesses))
        << "trial " << trial;
    EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("acme") / "commitments.json"))
        << "trial " << trial;
  }
}

}  // namespace
}  // namespace lumo
