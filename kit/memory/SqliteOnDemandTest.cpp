#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/memory/test/TempFolder.hpp"

extern char** environ;

namespace lumo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFreshProcess = "LUMO_SQLITE_ON_DEMAND_CHILD";

bool libsqliteMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("/libsqlite3.so") != std::string::npos;
}

// A process on the file store never maps libsqlite3, whatever it writes, reads or backs up;
// the first database it opens loads it, and the store then works as a linked one did.
// The checks run in a fresh run of this program (this test alone), since the tests before
// it in this one have opened databases.
TEST(SqliteOnDemand, MapsLibsqliteOnlyOnceADatabaseOpens) {
  if (std::getenv(kFreshProcess) == nullptr) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SqliteOnDemand.MapsLibsqliteOnlyOnceADatabaseOpens";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> env = {std::string(kFreshProcess) + "=1"};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the fresh run's failures are above";
    return;
  }

  test::TempFolder temp;
  Workspace workspace{temp / "lumo"};
  workspace.scaffold("Ana");
  workspace.ensureSpace("acme-space", "Acme", "client", CloudPolicy::redacted);
  ASSERT_FALSE(libsqliteMapped()) << "mapped at start";

  auto files = MemoryStoreFactory::make(workspace);
  files->addCommitments("acme-space", {{"send quote", "i_owe", std::nullopt, "f"}});
  EXPECT_EQ(files->commitments("acme-space").size(), 1u);
  EXPECT_TRUE(BrainBackup::run(workspace, "2026-07-15"));
  EXPECT_FALSE(libsqliteMapped()) << "mapped by the file store or its backup";

  StoreConfig::save({StoreBackend::sqlite}, workspace);
  auto database = MemoryStoreFactory::make(workspace);
  EXPECT_NE(dynamic_cast<SQLiteMemoryStore*>(database.get()), nullptr);
  database->addCommitments("acme-space", {{"call back", "they_owe", "2026-07-20", "g"}});
  const auto found = database->searchCommitments("acme-space", "call");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].dueDate, "2026-07-20");
  // A backup now copies the database through SQLite's own backup.
  EXPECT_TRUE(BrainBackup::run(workspace, "2026-07-16"));
  const auto copy = workspace.root() / "backups" / "2026-07-16" / "agent" / "brain.db";
  EXPECT_EQ(SQLiteMemoryStore(copy).commitments("acme-space").size(), 1u);
  EXPECT_TRUE(libsqliteMapped()) << "not mapped once a database opened";
}

}  // namespace
}  // namespace lumo
