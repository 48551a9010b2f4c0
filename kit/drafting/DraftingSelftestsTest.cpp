#include "kit/drafting/DraftingSelftests.hpp"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> scratchFolders(const std::string& prefix) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    const auto name = entry.path().filename().string();
    if (text::startsWith(name, prefix)) found.insert(name);
  }
  return found;
}

struct Report {
  std::vector<std::string> descriptions;
  std::vector<std::string> failed;
};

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
  const auto before = scratchFolders("lumo-draftclasses-");
  const auto report = collect(runDraftClassesSelftest);
  EXPECT_EQ(report.descriptions.size(), 37u);
  EXPECT_TRUE(report.failed.empty()) << text::join(report.failed, "\n");
  EXPECT_EQ(scratchFolders("lumo-draftclasses-"), before);
}

TEST(DraftingSelftests, CanaryReportsThirteenPassingChecks) {
  const auto before = scratchFolders("lumo-canary-");
  const auto report = collect(runCanarySelftest);
  ASSERT_EQ(report.descriptions.size(), 13u);
  EXPECT_EQ(report.descriptions[11],
            "canary/wire: token ABSENT from the exact bytes that would hit the wire for space B");
  EXPECT_TRUE(report.failed.empty()) << text::join(report.failed, "\n");
  EXPECT_EQ(scratchFolders("lumo-canary-"), before);
}

}  // namespace
}  // namespace lumo
