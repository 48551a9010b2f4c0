/*
 * Runs the day brief against real ledger and store files in a temporary workspace. The fixture
 * records blocks for one fixed day, and the tests then compare the synthesized lines or the
 * rendered text. They cover absent and damaged files, the count, span and item lists of a normal
 * day, and space ids that cannot name a folder.
 */
#include "kit/briefs/BriefSynthesizer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include "kit/base/test/TempDir.hpp"
#include "kit/extraction/StagedBlockLedger.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {
namespace {

const std::string kDay = "2025-03-03";
const std::string kEmpty =
    "# Today \u00B7 2025-03-03\n\nNothing filed to a company yet. Track a recurring thread with "
    "`lumo track` and it lands here.";

StoredCommitment item(std::string description, std::string direction,
                      std::optional<std::string> due = std::nullopt) {
  return {.description = std::move(description),
          .direction = std::move(direction),
          .dueDate = std::move(due),
          .sourceFile = "x"};
}

class BriefSynthesizerTest : public ::testing::Test {
 protected:
  // The block is always filed under kDay; `at` only sets the time that the span and the sort use.
  void block(const std::string& text, std::optional<std::string> space, const std::string& at) {
    StagedBlockLedger(workspace).record(text, kDay, std::nullopt, space, 0, at);
  }
  static std::string name(const std::string& id) { return "<" + id + ">"; }

  // Declared before `workspace`, which is built from its path: members are initialized in
  // declaration order.
  test::TempDir dir;
  Workspace workspace{dir.path()};
};

TEST_F(BriefSynthesizerTest, MissingEmptyOrBrokenLedgersGiveTheEmptyBrief) {
  EXPECT_TRUE(BriefSynthesizer::synthesize(kDay, workspace).empty());
  EXPECT_FALSE(BriefSynthesizer::hasSameDayContent(kDay, workspace));
  EXPECT_EQ(BriefSynthesizer::render(kDay, workspace, name), kEmpty);
  const auto file = StagedBlockLedger(workspace).fileFor(kDay);
  // An ofstream creates a file but not its folders.
  std::filesystem::create_directories(file.parent_path());
  for (const char* content : {"[]", "{broken", "[{\"key\": 1}]"}) {
    // Opening truncates, so each content replaces the one before, and the temporary stream closes
    // at the end of the statement, before render reads the file.
    std::ofstream(file) << content;
    EXPECT_EQ(BriefSynthesizer::render(kDay, workspace, name), kEmpty) << content;
    EXPECT_FALSE(BriefSynthesizer::hasSameDayContent(kDay, workspace)) << content;
  }
  // A day that would name a path outside the ledger's folder gives an empty result, not an
  // exception.
  EXPECT_FALSE(BriefSynthesizer::hasSameDayContent("../x", workspace));
  EXPECT_TRUE(BriefSynthesizer::synthesize("../x", workspace).empty());
}

TEST_F(BriefSynthesizerTest, BlocksGiveTouchesSpanAndOwedItems) {
  // Recorded out of time order, so the expected span only comes out if the entries are sorted
  // first.
  block("b", "acme", "2025-03-03T11:40:00Z");
  block("a", "acme", "2025-03-03T14:31:00Z");
  block("c", "acme", "2025-03-03T08:02:00Z");
  // Has no space and so adds no line: eight blocks are recorded, seven are counted.
  block("d", std::nullopt, "2025-03-03T09:00:00Z");
  block("e", "quiet", "2025-03-03T09:00:00Z");
  block("f", "quiet", "2025-03-03T09:05:00Z");
  block("g", "quiet", "2025-03-03T09:10:00Z");
  block("h", "quiet", "2025-03-03T09:15:00Z");
  FileMemoryStore store(workspace);
  // Added out of due order. "odd" appears in neither list, because "I_OWE" is compared exactly and
  // matches no direction.
  store.addCommitments(std::string("acme"),
                       {item("undated", "i_owe"), item("later", "i_owe", "2025-03-09"),
                        item("sooner", "i_owe", "2025-03-04"), item("theirs", "they_owe"),
                        item("odd", "I_OWE"), item("blank due", "they_owe", "")});
  PendingStore(workspace, std::make_shared<FileMemoryStore>(workspace))
      .stage(std::string("acme"),
             {item("staged mine", "i_owe"), item("staged theirs", "they_owe")});
  // Resolving "sooner" does not take it out of the brief: it is still expected below, as
  // synthesize does not consult the resolution ledger.
  ResolutionLedger(workspace).resolve("acme", "sooner", CommitmentResolution::Status::done,
                                      std::nullopt, "2025-03-03T10:00:00Z");

  const auto lines = BriefSynthesizer::synthesize(kDay, workspace);
  ASSERT_EQ(lines.size(), 2u);
  // Three stored items fill the first list, so "staged mine" finds no place. The second has two
  // stored items and room for the staged one; "blank due" leads it because an empty date sorts
  // before "9999".
  EXPECT_EQ(lines[0],
            (DayBrief::CompanyLine{"acme",
                                   3,
                                   {},
                                   "08:02\u201314:31",
                                   {"sooner (due 2025-03-04)", "later (due 2025-03-09)", "undated"},
                                   {"blank due (due )", "theirs", "staged theirs (needs confirm)"},
                                   {},
                                   0}));
  EXPECT_EQ(lines[1], (DayBrief::CompanyLine{"quiet", 4, {}, "09:00\u201309:15", {}, {}, {}, 0}));
  EXPECT_TRUE(BriefSynthesizer::hasSameDayContent(kDay, workspace));
  const std::string text = BriefSynthesizer::render(kDay, workspace, name);
  // acme comes first although quiet has more blocks, 4 against 3.
  EXPECT_LT(text.find("<acme>"), text.find("<quiet>"));
  // 7 is 3 plus 4; the block without a space shows up in neither number.
  EXPECT_NE(text.find("\u2014 2 companies \u00B7 7 filed \u00B7 0 unfiled\n"), std::string::npos);
}

TEST_F(BriefSynthesizerTest, UndecodableStoresCountAsEmpty) {
  block("x", "acme", "2025-03-03T09:00:00Z");
  std::filesystem::create_directories(dir.path() / "spaces" / "acme");
  // Valid JSON, but an object where a list is expected.
  std::ofstream(dir.path() / "spaces" / "acme" / "commitments.json") << "{\"not\": \"a list\"}";
  // Cut inside its only record: a cut list keeps only the records it holds whole.
  std::ofstream(dir.path() / "spaces" / "acme" / "pending.json")
      << "[{\"description\": \"Send the dra";
  const auto lines = BriefSynthesizer::synthesize(kDay, workspace);
  ASSERT_EQ(lines.size(), 1u);
  // The block still counts when neither file yields an item.
  EXPECT_EQ(lines[0].touches, 1);
  EXPECT_TRUE(lines[0].open.empty());
  EXPECT_TRUE(lines[0].waiting.empty());
}

TEST_F(BriefSynthesizerTest, AnIdThatIsNoFolderCountsButReadsNothing) {
  // A commitments file one level above spaces/ that "../acme" would name.
  std::filesystem::create_directories(dir.path() / "acme");
  std::ofstream(dir.path() / "acme" / "commitments.json")
      << R"([{"description": "outside", "direction": "i_owe", "sourceFile": "x"}])";
  // Neither "../acme" nor the empty id below can name a folder under spaces/, yet each still gets
  // its own line.
  block("x", "../acme", "2025-03-03T09:00:00Z");
  block("y", "", "2025-03-03T09:30:00Z");
  const auto lines = BriefSynthesizer::synthesize(kDay, workspace);
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.touches, 1);
    // An item here would mean that the file outside spaces/ had been read.
    EXPECT_TRUE(line.open.empty());
  }
}

}  // namespace
}  // namespace lumo
