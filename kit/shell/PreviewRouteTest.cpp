/*
 * Checks three lookups of the shell: which entry a preview name opens, where a drawer dump goes,
 * and which folder becomes the workspace root.
 */
#include "kit/shell/PreviewRoute.hpp"

#include <gtest/gtest.h>

#include "kit/shell/WorkspaceRoot.hpp"

namespace lumo {
namespace {

TEST(PreviewRoute, FirstMatchingRuleWins) {
  struct Case {
    std::string name;
    PreviewEntry entry;
  };
  // Near misses stand beside the names they resemble: "cer-welcome" opens the ceremony while "cer"
  // falls to generic, and "healthy" must not be taken for "health".
  const std::vector<Case> cases = {
      {"cer-welcome", PreviewEntry::ceremony},
      {"cer", PreviewEntry::generic},
      {"inspector", PreviewEntry::inspector},
      {"call-live", PreviewEntry::call},
      {"call", PreviewEntry::generic},
      {"health", PreviewEntry::health},
      {"healthy", PreviewEntry::generic},
      {"weekly", PreviewEntry::week},
      {"toast-hand", PreviewEntry::toast},
      {"executor", PreviewEntry::executor},
      {"takeover", PreviewEntry::takeover},
      {"island-call", PreviewEntry::island},
      {"", PreviewEntry::generic},
      {"day", PreviewEntry::generic},
  };
  for (const auto& c : cases) EXPECT_EQ(PreviewRoute::entryFor(c.name), c.entry) << c.name;
}

TEST(PreviewRoute, DumpPathStaysInTmp) {
  EXPECT_EQ(PreviewRoute::drawerDumpPath("day"), "/tmp/lumo-ui-drawer-day.png");
  EXPECT_EQ(PreviewRoute::drawerDumpPath(""), "/tmp/lumo-ui-drawer-.png");
  using namespace std::string_view_literals;
  // The sv literals carry their length, so "a\0b" arrives as three characters; as a C string it
  // would end at "a" and pass for a good name.
  for (std::string_view bad : {"../etc/x"sv, "a/b"sv, ".."sv, "a\0b"sv}) {
    EXPECT_FALSE(PreviewRoute::drawerDumpPath(bad)) << bad;
  }
}

TEST(WorkspaceRoot, EnvironmentOrHome) {
  EXPECT_EQ(WorkspaceRoot::resolve(std::nullopt, "/home/ana"), "/home/ana/lumo");
  // An empty setting counts as unset.
  EXPECT_EQ(WorkspaceRoot::resolve("", "/home/ana"), "/home/ana/lumo");
  EXPECT_EQ(WorkspaceRoot::resolve("/srv/w", "/home/ana"), "/srv/w");
  EXPECT_EQ(WorkspaceRoot::resolve("rel/w", "/home/ana"),
            std::filesystem::current_path() / "rel/w");
  // A tilde is not expanded: "~/w" is an ordinary relative path under the current directory.
  EXPECT_EQ(WorkspaceRoot::resolve("~/w", "/home/ana"), std::filesystem::current_path() / "~/w");
}

}  // namespace
}  // namespace lumo
