/*
 * Pins down which paths are found in window titles and how citations and last contexts become
 * targets. Nearly all cases sit in tables that are run through the static functions of the plan
 * and compared whole, so an unexpected extra field fails as well. The home folder is fixed by the
 * fixture because "~/" is expanded from it. The paths are only text; none of the files has to
 * exist.
 */
#include "kit/obligations/OpenContextPlan.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/base/test/ScopedEnv.hpp"

namespace lumo {
namespace {

class OpenContextPlanFilePath : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every body starts with this home folder, even
  // after a test that changed or removed the variable.
  test::ScopedEnv home_{"HOME", "/home/ana"};
};

TEST_F(OpenContextPlanFilePath, FindsThePathNamedInATitle) {
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> path;
  };
  // A candidate needs a dot to count as a file: "~/projects" becomes "/home/ana/projects" and is
  // refused, as is "/srv/my-file (modified)". With ".txt" in it the same title passes and keeps
  // its " (modified)" ending. The expected paths are already expanded, never starting with "~/".
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"report.pdf — /Users/ana/Documents/report.pdf", "/Users/ana/Documents/report.pdf"},
      {"zsh — brew upgrade", std::nullopt},
      {"notes.md — ~/projects", std::nullopt},  // a folder without a dot
      {"notes.md — ~/work/notes.md", "/home/ana/work/notes.md"},
      {"/srv/my-file.txt (modified)", "/srv/my-file.txt (modified)"},  // the whole title wins
      {"/srv/my-file (modified)", std::nullopt},
      {"/srv/a.b-c.txt | Editor", "/srv/a.b"},                       // cut at the hyphen
      {"Editing ~/src/main.cpp: line 4", "/home/ana/src/main.cpp"},  // the expression
      {"open /tmp/x/y.tar.gz now", "/tmp/x/y.tar.gz"},
      {"Untitled", std::nullopt},
  };
  for (const auto& c : cases) {
    // The placeholder tells a missing title from an empty one in the failure message.
    EXPECT_EQ(OpenContextPlan::filePath(c.title), c.path) << c.title.value_or("<absent>");
  }
}

TEST_F(OpenContextPlanFilePath, ATildeFolderCountsWhenTheHomePathHasADot) {
  ::setenv("HOME", "/home/ana.lee", 1);
  // The dot is looked for in the expanded path, not just in its last part. The same "~/projects"
  // is refused under "/home/ana" and accepted here because of "ana.lee".
  EXPECT_EQ(OpenContextPlan::filePath("Files — ~/projects"), "/home/ana.lee/projects");
}

TEST_F(OpenContextPlanFilePath, ToleratesHostileTitles) {
  // 10,240 letters without a path must give nothing, and a path placed after them must still be
  // found, so a long title may not be cut short before the search.
  const std::string huge(10 * 1024, 'x');
  EXPECT_EQ(OpenContextPlan::filePath(huge), std::nullopt);
  EXPECT_EQ(OpenContextPlan::filePath(huge + " /tmp/a.txt"), "/tmp/a.txt");
  ::unsetenv("HOME");  // the password database answers instead
  const auto path = OpenContextPlan::filePath("~/notes.md");
  // Stops the test here when no path came back, since the next lines dereference it. The real home
  // folder differs between machines, so only the start and the end of the path are checked.
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->starts_with("/")) << *path;
  EXPECT_TRUE(path->ends_with("/notes.md")) << *path;
}

using OpenContextPlanning = OpenContextPlanFilePath;

// Has an application, a bundle id and a title, but the title names a folder without a dot, so no
// file path comes from it.
const JournalCitation kEditor{.quote = "",
                              .app = "Code",
                              .at = "2026-07-12T10:00:00Z",
                              .bundleID = "code",
                              .windowTitle = "notes.md — ~/projects"};

TEST_F(OpenContextPlanning, PlansFromACitation) {
  struct Case {
    std::string name;
    std::optional<JournalCitation> citation;
    std::string description;
    OpenContextTarget target;
  };
  // The three path cases follow the search order: title, then quote, then description. The editor
  // case expects no request for evidence although no file is known, because its window title is
  // filled. Without a citation the path in "fix /srv/a.txt" is ignored.
  const std::vector<Case> cases = {
      {"no citation", std::nullopt, "fix /srv/a.txt", {.showEvidence = true}},
      {"editor with a folder title",
       kEditor,
       "",
       {.bundleID = "code", .appName = "Code", .windowTitle = "notes.md — ~/projects"}},
      {"path in the title",
       JournalCitation{.quote = "",
                       .app = "Preview",
                       .at = "",
                       .windowTitle = "report.pdf — /Users/ana/report.pdf"},
       "",
       {.appName = "Preview",
        .windowTitle = "report.pdf — /Users/ana/report.pdf",
        .filePath = "/Users/ana/report.pdf"}},
      {"path in the quote",
       JournalCitation{.quote = "see /srv/brief.txt", .app = "", .at = ""},
       "",
       {.filePath = "/srv/brief.txt"}},
      {"path in the description",
       JournalCitation{.quote = "", .app = "", .at = ""},
       "update ~/work/plan.md",
       {.filePath = "/home/ana/work/plan.md"}},
      {"nothing known",
       JournalCitation{.quote = "", .app = "", .at = ""},
       "",
       {.showEvidence = true}},
  };
  for (const auto& c : cases) {
    const auto target = OpenContextPlan::plan(c.citation, c.description);
    EXPECT_EQ(target, c.target) << c.name;
    // Compared with the plan's own verdict for the same input, so the short question and the full
    // plan cannot drift apart.
    EXPECT_EQ(OpenContextPlan::canOpen(c.citation, c.description), target.isActionable()) << c.name;
  }
  // Asking for the evidence does not make a target actionable.
  EXPECT_FALSE(OpenContextPlan::plan(std::nullopt, "").isActionable());
  EXPECT_TRUE(OpenContextPlan::plan(kEditor, "").isActionable());
}

TEST_F(OpenContextPlanning, AnActionableLastContextWins) {
  // Its title holds no path, so a file in a result must come from the last context, and the title
  // "Untitled" in a result shows that the citation was used.
  const JournalCitation untitled{
      .quote = "", .app = "TextEdit", .at = "", .windowTitle = "Untitled"};
  struct Case {
    std::string name;
    std::optional<LastContext> last;
    OpenContextTarget target;
  };
  // "~/raw.txt" stays unexpanded because a stored document path skips the search. The title-only
  // context loses its "/src/a.cpp" along with everything else, as it is not actionable.
  const std::vector<Case> cases = {
      {"document path verbatim",
       LastContext{.appName = "TextEdit", .docPath = "~/raw.txt"},
       {.appName = "TextEdit", .filePath = "~/raw.txt"}},
      {"application only",
       LastContext{.bundleID = "org.gnome.Terminal", .appName = "Terminal"},
       {.bundleID = "org.gnome.Terminal", .appName = "Terminal", .showEvidence = true}},
      {"path found in its title",
       LastContext{.appName = "Code", .windowTitle = "a.cpp — /src/a.cpp"},
       {.appName = "Code", .windowTitle = "a.cpp — /src/a.cpp", .filePath = "/src/a.cpp"}},
      {"title alone falls back to the citation",
       LastContext{.windowTitle = "a.cpp — /src/a.cpp"},
       {.appName = "TextEdit", .windowTitle = "Untitled"}},
      {"no last context", std::nullopt, {.appName = "TextEdit", .windowTitle = "Untitled"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenContextPlan::plan(c.last, untitled, ""), c.target) << c.name;
  }
  // An application name alone is enough, with no citation and no description.
  EXPECT_TRUE(OpenContextPlan::canOpen(LastContext{.appName = "Code"}, std::nullopt, ""));
  EXPECT_FALSE(OpenContextPlan::canOpen(std::optional<LastContext>{}, std::nullopt, ""));
}

TEST_F(OpenContextPlanning, LooseSignalsAreOpenableWhenTheyNameSomething) {
  struct Case {
    std::optional<std::string> app, bundleID, title, quote;
    std::string description;
    bool openable;
  };
  // Empty strings must act like absent ones, as the third row shows. A title or quote counts only
  // through a path inside it: "Untitled" fails, "saved to /srv/b.md" passes.
  const std::vector<Case> cases = {
      {"Terminal", "org.gnome.Terminal", std::nullopt, std::nullopt, "", true},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "fix the build", false},
      {"", "", "", "", "fix the build", false},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "edit /srv/a.txt", true},
      {std::nullopt, std::nullopt, "Untitled", std::nullopt, "", false},
      {std::nullopt, std::nullopt, "a.txt — /srv/a.txt", std::nullopt, "", true},
      {std::nullopt, std::nullopt, std::nullopt, "saved to /srv/b.md", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenContextPlan::canOpen(c.app, c.bundleID, c.title, c.quote, c.description),
              c.openable)
        << c.app.value_or("-") << " / " << c.title.value_or("-") << " / " << c.description;
  }
}

}  // namespace
}  // namespace lumo
