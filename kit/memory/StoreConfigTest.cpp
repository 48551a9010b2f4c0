/*
 * Exercises the back-end choice against real files in a temporary folder: what each kind of
 * content loads as, the bytes a save writes, and what a save does with something unusable already
 * in its place. Loading has to fall back to the file back-end, while saving has to leave a file
 * that loads as the saved choice.
 */
#include "kit/memory/StoreConfig.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/base/Files.hpp"
#include "kit/base/test/Watchdog.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

using test::TempFolder;
using test::writeFixture;

TEST(StoreConfig, AnythingButAnExactChoiceReadsAsTheFileBackend) {
  struct Case {
    std::optional<std::string> file;
    StoreBackend expected;
  };
  // Only the second case may give sqlite. The others each break one condition: no file, wrong
  // case, a number for the name, another key, an array at the top, and text that is not JSON.
  const std::vector<Case> cases = {
      {std::nullopt, StoreBackend::file},
      {R"({"backend": "sqlite"})", StoreBackend::sqlite},
      {R"({"backend": "file"})", StoreBackend::file},
      {R"({"backend": "SQLite"})", StoreBackend::file},
      {R"({"backend": 1})", StoreBackend::file},
      {R"({"engine": "sqlite"})", StoreBackend::file},
      {R"(["sqlite"])", StoreBackend::file},
      {"sqlite", StoreBackend::file},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    Workspace workspace(folder.path());
    if (c.file) writeFixture(workspace.agentDir() / "store.json", *c.file);
    EXPECT_EQ(StoreConfig::load(workspace).backend, c.expected) << c.file.value_or("<no file>");
  }
}

TEST(StoreConfig, SaveRecordsTheChoiceOnAFreshWorkspace) {
  TempFolder folder;
  Workspace workspace(folder.path() / "brain");
  workspace.scaffold("tester");
  EXPECT_EQ(StoreConfig::load(workspace), StoreConfig{StoreBackend::file});
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  EXPECT_EQ(StoreConfig::load(workspace), StoreConfig{StoreBackend::sqlite});
  // The whole text is compared, so a change of indentation or an added final line feed fails here.
  EXPECT_EQ(test::slurp(workspace.agentDir() / "store.json"), "{\n  \"backend\": \"sqlite\"\n}");
}

// A save killed mid-write leaves a hidden temporary; the next save (under the file's lock)
// takes it away.
TEST(StoreConfig, ASaveRemovesTheTemporariesOfKilledSaves) {
  TempFolder folder;
  const Workspace workspace(folder.path());
  // The leading dot and the ".tmp-" part make this a temporary of store.json; its JSON stops
  // inside a string, as a partial write would.
  writeFixture(workspace.agentDir() / ".store.json.tmp-killed", R"({"backend": "sq)");
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  EXPECT_TRUE(leftoverTemporaries(workspace.agentDir() / "store.json").empty());
  EXPECT_EQ(StoreConfig::load(workspace).backend, StoreBackend::sqlite);
}

TEST(StoreConfig, SaveKeepsAnUndecodableChoiceAside) {
  TempFolder folder;
  Workspace workspace(folder.path());
  writeFixture(workspace.agentDir() / "store.json", R"({"backend": "SQLite"})");
  StoreConfig::save(StoreConfig{StoreBackend::file}, workspace);
  // "SQLite" already loads as the file back-end, the very choice being saved, yet the old file
  // must still be kept under another name.
  EXPECT_EQ(test::countFilesNamed(workspace.agentDir(), "store.json.corrupt-"), 1);
}

TEST(StoreConfig, AFifoInPlaceOfTheChoiceReadsAsFilesWithoutBlocking) {
  TempFolder folder;
  Workspace workspace(folder.path());
  std::filesystem::create_directories(workspace.agentDir());
  ASSERT_EQ(::mkfifo((workspace.agentDir() / "store.json").c_str(), 0600), 0);
  // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here, so
  // the calls run in a child.
  EXPECT_TRUE(test::finishesInAChild([&] {
    const bool files = StoreConfig::load(workspace).backend == StoreBackend::file &&
                       dynamic_cast<FileMemoryStore*>(MemoryStoreFactory::make(workspace).get());
    StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
    return files && StoreConfig::load(workspace).backend == StoreBackend::sqlite;
  }));
}

}  // namespace
}  // namespace lumo
