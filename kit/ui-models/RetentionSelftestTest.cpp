#include "kit/ui-models/RetentionSelftest.hpp"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

TEST(RetentionSelftest, EveryCheckPassesAndNoScratchFolderStays) {
  test::TempDir tmp;
  const char* previous = ::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  std::vector<std::pair<std::string, bool>> results;
  runRetentionSelftest(
      [&](const std::string& description, bool ok) { results.emplace_back(description, ok); });
  previous ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
  ASSERT_EQ(results.size(), 50u);
  for (const auto& [description, ok] : results) EXPECT_TRUE(ok) << description;
  // The groups in order, each description led by its group's prefix.
  const std::vector<std::pair<std::string, int>> groups = {
      {"InsertLog.parse: ", 5}, {"ledger: ", 15},        {"ledger(real): ", 2},
      {"whisper: ", 5},         {"whisper.clean: ", 3},  {"whisper: ", 6},
      {"whisper.cta: ", 6},     {"whisper.recall: ", 5}, {"whisper.timing: ", 3}};
  std::size_t i = 0;
  for (const auto& [prefix, count] : groups) {
    for (int n = 0; n < count; ++n, ++i) EXPECT_EQ(results[i].first.rfind(prefix, 0), 0u) << i;
  }
  EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const auto& r) {
    return r.first ==
           "whisper: owedCount is the TOTAL i_owe count even though owedHere is capped at 2";
  }));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace lumo
