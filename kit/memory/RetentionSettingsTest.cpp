/*
 * Checks how RetentionConfig reads and writes retention.json in the workspace's agent folder:
 * loading is driven by a table of file contents, then a save is read back, and a last test saves
 * over a file that cannot be decoded. Every case gets its own TempFolder, so no file carries over.
 */
#include "kit/memory/RetentionSettings.hpp"

#include <gtest/gtest.h>

#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

using test::TempFolder;
using test::writeFixture;

TEST(RetentionConfig, LoadsAllSixKeysOrFallsBackToEveryDefault) {
  // Field order is rawJournalDays, traceDays, ledgerMetadataDays, pendingStaleDays,
  // sightLogMaxBytes, insertLogMaxBytes, as the all-six case below shows with 7, 3, 1, 2, 100,
  // 200.
  const RetentionConfig defaults{30, 14, 90, 30, 5'000'000, 5'000'000};
  struct Case {
    const char* name;
    std::optional<std::string> file;
    RetentionConfig expected;
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, defaults},
      {"one key only", R"({"rawJournalDays": 7})", defaults},
      {"all six plus another key",
       R"({"rawJournalDays": 7, "traceDays": 3, "ledgerMetadataDays": 1, "pendingStaleDays": 2,
           "sightLogMaxBytes": 100, "insertLogMaxBytes": 200, "extra": "x"})",
       {7, 3, 1, 2, 100, 200}},
      {"zero and negative load as written",
       R"({"rawJournalDays": 0, "traceDays": -1, "ledgerMetadataDays": 90, "pendingStaleDays": 30,
           "sightLogMaxBytes": -5, "insertLogMaxBytes": 0})",
       {0, -1, 90, 30, -5, 0}},
      {"a text value",
       R"({"rawJournalDays": "7", "traceDays": 3, "ledgerMetadataDays": 1, "pendingStaleDays": 2,
           "sightLogMaxBytes": 100, "insertLogMaxBytes": 200})",
       defaults},
      {"a fraction",
       R"({"rawJournalDays": 7.5, "traceDays": 3, "ledgerMetadataDays": 1, "pendingStaleDays": 2,
           "sightLogMaxBytes": 100, "insertLogMaxBytes": 200})",
       defaults},
      {"not JSON", "rawJournalDays = 7", defaults},
      {"an array", "[7, 3, 1, 2, 100, 200]", defaults},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    Workspace workspace(folder.path());
    if (c.file) writeFixture(workspace.agentDir() / "retention.json", *c.file);
    EXPECT_EQ(RetentionConfig::load(workspace), c.expected) << c.name;
  }
}

TEST(RetentionConfig, SaveThenLoadGivesAnEqualRecordInSortedKeys) {
  TempFolder folder;
  Workspace workspace(folder.path() / "fresh");
  // Nine billion does not fit in 32 bits, so the byte limits must stay 64-bit through both save
  // and load.
  const RetentionConfig config{7, 3, 1, 2, 100, 9'000'000'000};
  RetentionConfig::save(config, workspace);
  EXPECT_EQ(RetentionConfig::load(workspace), config);
  const std::string bytes = test::slurp(workspace.agentDir() / "retention.json");
  // Both pairs stand the other way round in the record's field order, so writing the keys in that
  // order would fail here.
  EXPECT_LT(bytes.find("insertLogMaxBytes"), bytes.find("ledgerMetadataDays"));
  EXPECT_LT(bytes.find("sightLogMaxBytes"), bytes.find("traceDays"));
}

TEST(RetentionConfig, SaveKeepsAnUndecodableFileAside) {
  TempFolder folder;
  Workspace workspace(folder.path());
  // Valid JSON, yet undecodable as a record because five of the six keys are absent.
  writeFixture(workspace.agentDir() / "retention.json", R"({"rawJournalDays": 7})");
  RetentionConfig::save(RetentionConfig{}, workspace);
  EXPECT_EQ(test::countFilesNamed(workspace.agentDir(), "retention.json.corrupt-"), 1);
  EXPECT_EQ(RetentionConfig::load(workspace), RetentionConfig{});
}

}  // namespace
}  // namespace lumo
