/*
 * Checks the first-run marker on a real temporary folder: when it is written, that it ends up
 * empty, and that a symbolic link in its place is left alone. Each test prepares the agent folder,
 * marks the ceremony done and then looks at the files.
 */
#include "kit/shell/OnboardingState.hpp"

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(OnboardingState, MarkerIsWrittenEmptyAndOnlyIntoAnExistingAgentFolder) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  OnboardingState::markDone(workspace);  // no agent/ yet: nothing written, nothing created
  EXPECT_FALSE(fs::exists(dir / "agent"));
  EXPECT_FALSE(OnboardingState::isDone(workspace));

  fs::create_directories(dir / "agent");
  // Starts with content, so a size of 0 afterwards proves that the marker was truncated.
  writeFileAtomically(dir / "agent" / "onboarded.flag", "left over");
  OnboardingState::markDone(workspace);
  EXPECT_TRUE(OnboardingState::isDone(workspace));
  EXPECT_EQ(fs::file_size(dir / "agent" / "onboarded.flag"), 0u);
}

TEST(OnboardingState, ALinkAtTheMarkerIsNotFollowed) {
  test::TempDir dir;
  fs::create_directories(dir / "agent");
  writeFileAtomically(dir / "precious.txt", "keep me");
  fs::create_symlink(dir / "precious.txt", dir / "agent" / "onboarded.flag");
  const Workspace workspace(dir.path());
  OnboardingState::markDone(workspace);
  // The link itself counts as the marker, because the check does not follow it.
  EXPECT_TRUE(OnboardingState::isDone(workspace));
  // "keep me" is 7 bytes, so the link's target was not emptied.
  EXPECT_EQ(fs::file_size(dir / "precious.txt"), 7u);
}

}  // namespace
}  // namespace lumo
