#include "kit/obligations/OpenContextPlan.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumo {
namespace {

class OpenContextPlanFilePath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_ = home;
    ::setenv("HOME", "/home/ana", 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(OpenContextPlanFilePath, FindsThePathNamedInATitle) {
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> path;
  };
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
    EXPECT_EQ(OpenContextPlan::filePath(c.title), c.path) << c.title.value_or("<absent>");
  }
}

TEST_F(OpenContextPlanFilePath, ATildeFolderCountsWhenTheHomePathHasADot) {
  ::setenv("HOME", "/home/ana.lee", 1);
  EXPECT_EQ(OpenContextPlan::filePath("Files — ~/projects"), "/home/ana.lee/projects");
}

}  // namespace
}  // namespace lumo
