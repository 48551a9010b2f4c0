#include "kit/catch/flow/CatchFlow.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/catch/flow/CatchTexts.hpp"
#include "kit/catch/test/InMemorySheetBridge.hpp"

namespace lumo {
namespace {

using Bridge = test::InMemorySheetBridge;
const std::string kMetro = "Contractor \u2014 Metro build";

struct FixedClock final : Clock {
  TimePoint now() const override { return *parseIso("2026-07-05T09:00:00Z"); }
};

class CatchFlowTest : public ::testing::Test {
 protected:
  CatchFlowTest() {
    bridge->document = Bridge::grid("runway.ods", {{"Salaries", "$8,000.00", "row 3"},
                                                   {"AWS", "$1,300.00", "row 4"},
                                                   {kMetro, "$13,700.00", "row 6"},
                                                   {kMetro, "$13,700.00", "row 9"},
                                                   {"Total", "$36,700.00", "B10"}});
    std::filesystem::create_directories(dir / "agent");
  }
  CatchFlow flow() {
    CatchFlow::Seams seams;
    seams.bridge = bridge;
    seams.windowTitle = [this](std::int32_t) { return windowTitle; };
    seams.screenRows = [this](std::int32_t, const std::string& id, const std::string&,
                              std::size_t cap) -> std::optional<std::vector<std::string>> {
      screenAsks.push_back(id);
      EXPECT_EQ(cap, 400u);
      return screen;
    };
    seams.workspaceRoot = dir.path();
    seams.clock = &clock;
    return CatchFlow(seams);
  }
  CatchOutcome check(FrontApplication front = calc, bool debug = false) {
    return flow().computeCatch(front, debug);
  }
  std::optional<std::string> debugFile() const { return readFile(dir / "agent/catch-debug.txt"); }

  static inline const FrontApplication calc{42, "libreoffice-calc", "LibreOffice Calc"};
  test::TempDir dir;
  FixedClock clock;
  std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>();
  std::optional<std::string> windowTitle = "runway.ods - LibreOffice Calc";
  std::optional<std::vector<std::string>> screen;
  std::vector<std::string> screenAsks;
};

TEST_F(CatchFlowTest, FindsTheDoubleCountInCalcAndOffersTheFix) {
  const auto outcome = check();
  const auto* found = outcome.as<CatchOutcome::Found>();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->card,
            "\u25CF Double-count in runway.ods\nShould total $23,000 \u2014 not $36,700\n"
            "\u201C" +
                kMetro + "\u201D is counted twice \u00B7 rows 6 and 9");
  EXPECT_EQ(found->signature, "runway.ods|doubleCount|1370000");
  EXPECT_EQ(found->fix, (CatchFix{"libreoffice-calc",
                                  "LibreOffice Calc",
                                  "runway.ods",
                                  kMetro,
                                  13700,
                                  {"row 6", "row 9"},
                                  1,
                                  true,
                                  42}));
  EXPECT_TRUE(screenAsks.empty());
  EXPECT_FALSE(debugFile());
}

TEST_F(CatchFlowTest, SectionsCompeteAndCleanSheetsCountTheirRows) {
  bridge->document = Bridge::grid("two.ods", {{"A", "$100.00"},
                                              {"B", "$200.00"},
                                              {"Total", "$300.00"},
                                              {},
                                              {"Lone", "$5.00"},
                                              {},
                                              {"Design", "$2,000.00"},
                                              {"Dev", "$5,500.00"},
                                              {"Total", "$8,000.00", "B9"}});
  const auto outcome = check();
  ASSERT_TRUE(outcome.as<CatchOutcome::Found>());
  EXPECT_EQ(outcome.as<CatchOutcome::Found>()->card,
            "\u25CF two.ods doesn\u2019t add up\nShould total $7,500 \u2014 sheet shows $8,000\n"
            "Off by $500 \u00B7 B9");
  EXPECT_EQ(outcome.as<CatchOutcome::Found>()->fix.sectionCount, 3);
  EXPECT_FALSE(outcome.as<CatchOutcome::Found>()->fix.canAutoFix);

  bridge->document.cells.resize(5);
  EXPECT_EQ(check(), (CatchOutcome{CatchOutcome::Clean{3, "LibreOffice Calc"}}));
}

TEST_F(CatchFlowTest, FallsBackToScreenRowsAndSaysWhyNot) {
  // One item read structurally: the screen is tried and wins with two or more.
  bridge->document = Bridge::grid("one.ods", {{"Rent", "$5.00"}});
  screen = std::vector<std::string>{"Rent  $500", "Rent  $500", "Total  $1,000"};
  const auto ocr = check(calc, true);
  ASSERT_TRUE(ocr.as<CatchOutcome::Found>());
  EXPECT_EQ(ocr.as<CatchOutcome::Found>()->signature, "one.ods|doubleCount|50000");
  EXPECT_TRUE(debugFile()->find("chosen: ocr  |  structured-capable: true  |  OCR lines: 3\n") !=
              std::string::npos);
  // Nothing on screen either: no table, and the structured read stays the chosen source.
  screen.reset();
  EXPECT_EQ(check(calc, true), (CatchOutcome{CatchOutcome::NoTable{}}));
  EXPECT_TRUE(debugFile()->find("chosen: structured") != std::string::npos);
  // Another application: straight to the screen, with its own id.
  screenAsks.clear();
  windowTitle.reset();
  EXPECT_EQ(check({7, "org.gnome.TextEditor", std::nullopt}),
            (CatchOutcome{CatchOutcome::NoTable{}}));
  EXPECT_EQ(screenAsks, (std::vector<std::string>{"org.gnome.TextEditor"}));
  // Calc not running for us: the health card, and the screen is never read.
  screenAsks.clear();
  bridge->running = false;
  EXPECT_EQ(check(), (CatchOutcome{CatchOutcome::NotAuthorized{"LibreOffice Calc"}}));
  EXPECT_TRUE(screenAsks.empty());
}

TEST_F(CatchFlowTest, UntitledWindowsUseTheApplicationName) {
  windowTitle = "";
  screen = std::vector<std::string>{"A  $1.00", "A  $1.00"};
  const auto outcome = check({9, std::nullopt, std::nullopt});
  ASSERT_TRUE(outcome.as<CatchOutcome::Found>());
  EXPECT_EQ(outcome.as<CatchOutcome::Found>()->signature, "the sheet|doubleCount|100");
  EXPECT_EQ(outcome.as<CatchOutcome::Found>()->fix.documentTitle, "the sheet");
}

TEST_F(CatchFlowTest, WritesThePrivateDebugDumpOnlyIntoARealAgentFolder) {
  windowTitle = "q\"3\nbudget";
  bridge->document.title = "";
  check(calc, true);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "agent/catch-debug.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*debugFile(),
            "=== lumo catch debug \u00B7 2026-07-05T09:00:00Z ===\n"
            "app: LibreOffice Calc  |  window: q\"3\nbudget\n"
            "chosen: structured  |  structured-capable: true  |  OCR lines: 0\n"
            "\n"
            "--- parsed sections (1) ---\n"
            "[section 1]  total: $36,700.00\n"
            "    [row 3] Salaries  =  $8,000.00\n"
            "    [row 4] AWS  =  $1,300.00\n"
            "    [row 6] " +
                kMetro +
                "  =  $13,700.00\n"
                "    [row 9] " +
                kMetro + "  =  $13,700.00\n");

  // No agent folder: none is made. A link in its place is not followed.
  std::filesystem::remove_all(dir / "agent");
  check(calc, true);
  EXPECT_FALSE(std::filesystem::exists(dir / "agent"));
  test::TempDir elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), dir / "agent");
  check(calc, true);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(CatchTexts, WordsTheNoticesExactly) {
  EXPECT_EQ(CatchTexts::locatorPhrase({}), "");
  EXPECT_EQ(CatchTexts::locatorPhrase({"B10"}), "B10");
  EXPECT_EQ(CatchTexts::locatorPhrase({"row 6", "B10"}), "row 6 and B10");
  EXPECT_EQ(CatchTexts::locatorPhrase({"Row 6", "row 9"}), "rows 6 and 9");
  EXPECT_EQ(CatchTexts::cleanNotice(3, "LibreOffice Calc"),
            "\u2713 Checked 3 rows in LibreOffice Calc \u2014 the math holds.\n"
            "Nothing double-counted; totals add up.");
  EXPECT_EQ(CatchTexts::blindedNotice(),
            "Lumo is blinded \u2014 choose Resume watching in its menu, then try again.");
  EXPECT_EQ(CatchTexts::watchToggledNotice(true),
            "Lumo is watching your spreadsheets\nIt'll flag a double-count or a total that "
            "doesn't add up \u2014 on its own, on this computer.");
  EXPECT_EQ(CatchTexts::watchToggledNotice(false),
            "Lumo stopped watching spreadsheets.\nUse \u201CCheck the numbers on screen\u201D "
            "anytime.");
  const auto item = CatchTexts::unreachableItem("LibreOffice Calc");
  EXPECT_EQ(item.id, HealthCheckID::automation);
  EXPECT_EQ(item.detail,
            "Lumo can't reach LibreOffice Calc \u2014 it isn't running for this user, or runs "
            "sandboxed.");
  EXPECT_EQ(item.fix, std::nullopt);
}

}  // namespace
}  // namespace lumo
