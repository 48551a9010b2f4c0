/*
 * Checks that the self-test folder is created under the temporary directory with owner-only
 * access, and that its removal spares what a link inside it points to.
 */
#include "kit/briefs/SelftestFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

TEST(SelftestFolder, PrivateFreshAndRemovedWithoutFollowingLinks) {
  test::TempDir outside;
  std::ofstream(outside / "keep.txt") << "precious";
  // Declared outside the block, since the path is checked again after the folder's destructor has
  // run.
  std::filesystem::path made;
  {
    const SelftestFolder folder("lumo-selftest-folder-test-");
    ASSERT_TRUE(folder.ok());
    made = folder.path();
    EXPECT_EQ(made.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_TRUE(made.filename().string().starts_with("lumo-selftest-folder-test-"));
    const auto perms = std::filesystem::status(made).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // The removal must delete this link but leave keep.txt behind it.
    std::filesystem::create_directory_symlink(outside.path(), made / "link");
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
}

}  // namespace
}  // namespace lumo
