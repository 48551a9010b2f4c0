/*
 * Runs the three drafting self-checks inside a private temporary folder and collects what they
 * report through their callback. Each test expects no failed check and an empty folder afterwards,
 * which shows that the scratch workspace was removed. The tests also pin counts, single
 * descriptions or their positions, so adding, renaming or reordering a check in a self-check can
 * require a change here.
 */
#include "kit/drafting/DraftingSelftests.hpp"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Points the temporary folder at a private one for the test, so what a self-check leaves
// behind is seen without other processes' folders in the way.
class PrivateTemp {
 public:
  // dir_ is built before this body runs, so its place is chosen while TMPDIR still has its old
  // value.
  PrivateTemp() {
    // The value is copied because the pointer from getenv may not survive the setenv that follows.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~PrivateTemp() {
    // An unset variable is not the same as an empty one, so it is removed again if it was absent
    // before.
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  bool isEmpty() const { return fs::is_empty(dir_.path()); }

 private:
  test::TempDir dir_;
  std::optional<std::string> old_;
};

struct Report {
  std::vector<std::string> descriptions;
  std::vector<std::string> failed;
};

// The callback refers to the local report, so the run must finish its calls before it returns.
template <class Run>
Report collect(Run run) {
  Report report;
  run([&](const std::string& description, bool passed) {
    report.descriptions.push_back(description);
    if (!passed) report.failed.push_back(description);
  });
  return report;
}

TEST(DraftingSelftests, DraftClassesReportThirtySevenPassingChecks) {
  const PrivateTemp temp;
  const auto report = collect(runDraftClassesSelftest);
  EXPECT_EQ(report.descriptions.size(), 37u);
  EXPECT_TRUE(report.failed.empty()) << text::join(report.failed, "\n");
  EXPECT_TRUE(temp.isEmpty()) << "the scratch root is removed";
}

TEST(DraftingSelftests, CanaryReportsThirteenPassingChecks) {
  const PrivateTemp temp;
  const auto report = collect(runCanarySelftest);
  // This check stops the test on a wrong count, because index 11 is read next.
  ASSERT_EQ(report.descriptions.size(), 13u);
  EXPECT_EQ(report.descriptions[11],
            "canary/wire: token ABSENT from the exact bytes that would hit the wire for space B");
  EXPECT_TRUE(report.failed.empty()) << text::join(report.failed, "\n");
  EXPECT_TRUE(temp.isEmpty()) << "the scratch root is removed";
}

TEST(DraftingSelftests, HandsSelftestAllHoldWithTheDrafterInItsPlace) {
  const PrivateTemp temp;
  const auto report = collect(runHandsSelftestWithDrafter);
  EXPECT_TRUE(report.failed.empty()) << text::join(report.failed, "\n");
  const auto& d = report.descriptions;
  const auto first = std::find(d.begin(), d.end(), "drafter hand: the script is declared t0");
  ASSERT_NE(first, d.end());
  // Five entries from here on make first[3] and first[4] readable.
  ASSERT_GE(d.end() - first, 5);
  EXPECT_TRUE(first[-1].starts_with("insert undo: ")) << first[-1];
  // The drafter's checks fill offsets 0 to 3, between the insert undo checks and the registry's,
  // which start at offset 4.
  EXPECT_EQ(first[3], "drafter hand: an empty local draft produced nothing and fails");
  EXPECT_EQ(first[4], "registry: holds a hand for drafter");
  EXPECT_EQ(d.back(), "HARDEN: a capped lane is graduated with exactly 3 successes, never more");
  EXPECT_TRUE(temp.isEmpty()) << "the scratch root is removed";
}

}  // namespace
}  // namespace lumo
