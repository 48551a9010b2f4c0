#include "kit/memory/MemoryStoreFactory.hpp"

#include <gtest/gtest.h>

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
  writeFixture(workspace.agentDir() / "store.json", R"({"backend": "SQLite"})");
  EXPECT_TRUE(isFile(MemoryStoreFactory::make(workspace)));
  EXPECT_FALSE(std::filesystem::exists(db));
}

TEST_F(MemoryStoreFactoryTest, ChoosingSQLiteCreatesAnEmptyDatabase) {
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  FileMemoryStore(workspace).addCommitments("acme", {{"in a file", "i_owe", std::nullopt, "x"}});
  auto store = MemoryStoreFactory::make(workspace);
  ASSERT_TRUE(isSQLite(store));
  EXPECT_TRUE(std::filesystem::exists(db));
  EXPECT_TRUE(store->commitments("acme").empty()) << "the factory copies nothing";
}

TEST_F(MemoryStoreFactoryTest, ADatabaseThatDoesNotOpenFallsBackToTheFiles) {
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  writeFixture(db, "not a database, just some text that fills more than a header........");
  EXPECT_TRUE(isFile(MemoryStoreFactory::make(workspace)));
  EXPECT_EQ(test::slurp(db).substr(0, 14), "not a database");
}

}  // namespace
}  // namespace lumo
