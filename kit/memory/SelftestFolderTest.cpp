/*
 * Checks on real directories that a self-test folder is private, vanishes with its owner, holds a
 * scaffolded workspace, and yields an unwritable one when the temporary directory is missing.
 */
#include "kit/memory/SelftestFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>
#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

TEST(SelftestFolder, PrivateFreshAndRemovedWithoutFollowingLinks) {
  test::TempDir outside;
  std::ofstream(outside / "keep.txt") << "precious";
  // Copied out of the block because the folder object is gone by the time its removal is checked.
  std::filesystem::path made;
  {
    const SelftestFolder folder("lumo-selftest-folder-test-");
    ASSERT_TRUE(folder.ok());
    made = folder.path();
    EXPECT_EQ(made.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_TRUE(made.filename().string().starts_with("lumo-selftest-folder-test-"));
    const auto perms = std::filesystem::status(made).permissions();
    // The mask keeps only the nine read, write and execute bits, so this demands exactly 0700.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // Gives the removal a link to meet: had it descended through it, keep.txt would be gone below.
    std::filesystem::create_directory_symlink(outside.path(), made / "link");
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
}

TEST(SelftestFolder, HoldsAScaffoldedWorkspaceWithItsClientSpaces) {
  const SelftestFolder folder("lumo-selftest-folder-test-");
  ASSERT_TRUE(folder.ok());
  const Workspace workspace = folder.workspace({{"acme", "Acme"}, {"beta", "Beta"}});
  EXPECT_EQ(workspace.root(), folder.path());
  EXPECT_TRUE(std::filesystem::is_directory(workspace.agentDir()));
  std::vector<std::string> ids;
  for (const auto& space : workspace.listSpaces()) {
    ids.push_back(space.id);
    EXPECT_EQ(space.role, "client") << space.id;
    EXPECT_EQ(space.policy, CloudPolicy::redacted) << space.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"acme", "beta"}));
}

// Without a folder the workspace points where nothing can be written, and making it
// throws nothing: the checks that need files fail on their own.
TEST(SelftestFolder, WithoutAFolderTheWorkspaceWritesNowhere) {
  test::TempDir dir;
  const auto missing = dir / "missing";
  // TMPDIR is changed only while the folder is being made, and is restored when the lambda
  // returns. The folder is built directly in the result, as it cannot be copied.
  const SelftestFolder folder = [&] {
    const test::ScopedEnv tmp("TMPDIR", missing.string());
    return SelftestFolder("lumo-selftest-folder-test-");
  }();
  ASSERT_FALSE(folder.ok());
  const Workspace workspace = folder.workspace({{"acme", "Acme"}});
  EXPECT_TRUE(workspace.listSpaces().empty());
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(workspace.root()));
}

}  // namespace
}  // namespace lumo
