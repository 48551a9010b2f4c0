#include "kit/catch/test/InMemorySheetBridge.hpp"

#include "app/catch/CatchController.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "app/cards/CatchCardView.hpp"
#include "app/island/PillButton.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/HandActivityCenter.hpp"

namespace lumo {
namespace {

using Bridge = test::InMemorySheetBridge;
const std::string kMetro = "Contractor \u2014 Metro build";

class CatchControllerTest : public ::testing::Test {
 protected:
  CatchControllerTest() {
    test::qtApp();
    bridge->document = Bridge::grid("runway.ods", {{"Salaries", "8,000.00"},
                                                   {kMetro, "13,700.00"},
                                                   {kMetro, "13,700.00"},
                                                   {"Total", "29,400.00"}});
    bridge->document.formulas[1][1] = bridge->document.formulas[2][1] = "13700";
    bridge->document.formulas[3][1] = "29400";
  }
  CatchController& controller() {
    if (controller_) return *controller_;
    CatchController::Hooks hooks;
    hooks.blinded = [this] { return blinded; };
    hooks.front = [this] { return front; };
    hooks.windowTitle = [](int) { return std::optional<std::string>("runway.ods - Calc"); };
    hooks.notice = [this](const std::string& text, int seconds) {
      notices.push_back(text + " (" + std::to_string(seconds) + " s)");
    };
    hooks.health = [this](const HealthItem& item) { health.push_back(item); };
    hooks.showCard = [this](CatchCardView& card) {
      cards.emplace_back(&card);
      card.show();
    };
    hooks.performFix = [this](const CatchFix& fix, std::shared_ptr<SheetBridge> b) {
      return SheetFix::perform(fix, hands, activity, std::move(b), SystemClock::shared(),
                               [] { return std::string("abcdef12"); });
    };
    controller_ =
        std::make_unique<CatchController>(workspace.path(), defaults, bridge, std::move(hooks));
    return *controller_;
  }
  // Runs one pass and waits for it to end; a sweep says in `watching` whether it had a
  // spreadsheet to read.
  void pass(bool onDemand = false) {
    QSignalSpy finished(&controller(), &CatchController::passFinished);
    if (onDemand) {
      controller().checkNumbers();
    } else {
      watching = controller().sweepOnce();
    }
    if (controller().busy()) ASSERT_TRUE(finished.wait(10000));
  }
  void click(const char* name) {
    auto* button = cards.back()->findChild<PillButton*>(name);
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  test::TempDir workspace;
  InMemoryDefaults defaults;
  GatedHands hands{Workspace(workspace.path()), defaults};
  HandActivityCenter activity;
  std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>();
  bool blinded = false;
  std::optional<FrontApplication> front = FrontApplication{42, "libreoffice-calc", "Calc"};
  std::vector<std::string> notices;
  std::vector<HealthItem> health;
  std::vector<std::unique_ptr<CatchCardView>> cards;
  std::unique_ptr<CatchController> controller_;
  bool watching = false;
};

TEST_F(CatchControllerTest, TheWatchShowsOneCardAndItsFixAndUndoWork) {
  qRegisterMetaType<CatchOutcome>("lumo::CatchOutcome");
  pass();
  EXPECT_TRUE(cards.empty());
  pass();
  ASSERT_EQ(cards.size(), 1u);
  pass();
  EXPECT_EQ(cards.size(), 1u);

  click("fixIt");
  EXPECT_EQ(bridge->document.cells.size(), 3u);
  EXPECT_EQ(bridge->document.cells[2][1], "21700");  // the total, rewritten
  EXPECT_TRUE(cards.back()->findChild<QLabel*>("fixed"));
  click("undo");
  EXPECT_EQ(bridge->document.cells.size(), 4u);
  const std::size_t noticed = notices.size();
  click("undo");  // nothing of ours is left to undo: the card itself says so
  auto* refused = cards.back()->findChild<QLabel*>("undoRefused");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->text().toStdString(),
            "Couldn\u2019t undo \u2014 the sheet changed since the fix.\nUse Ctrl+Z in Calc if "
            "you still want the row back.");
  EXPECT_EQ(notices.size(), noticed);
  EXPECT_EQ(bridge->document.cells.size(), 4u);
}

TEST_F(CatchControllerTest, GuardsAndTheSwitchForgetSightings) {
  qRegisterMetaType<CatchOutcome>("lumo::CatchOutcome");
  pass();
  EXPECT_TRUE(watching);
  blinded = true;
  pass();                  // skipped: only the pending sighting goes
  EXPECT_FALSE(watching);  // the loop lets the watch rest until something changes
  blinded = false;
  pass();
  EXPECT_TRUE(cards.empty());
  pass();
  EXPECT_EQ(cards.size(), 1u);
  EXPECT_TRUE(controller().isWatchOn());
  EXPECT_FALSE(controller().toggleWatch());
  EXPECT_EQ(notices.back(),
            "Lumo stopped watching spreadsheets.\nUse \u201CCheck the numbers on screen\u201D "
            "anytime. (6 s)");
  pass();  // off: nothing is read
  EXPECT_FALSE(watching);
  EXPECT_EQ(controller().watch().pending(), std::nullopt);
  const int reads = bridge->reads;
  pass();
  EXPECT_EQ(bridge->reads, reads);
}

TEST_F(CatchControllerTest, OnDemandChecksSayWhatTheyFound) {
  qRegisterMetaType<CatchOutcome>("lumo::CatchOutcome");
  blinded = true;
  pass(true);
  EXPECT_EQ(
      notices,
      (std::vector<std::string>{
          "Lumo is blinded \u2014 choose Resume watching in its menu, then try again. (4 s)"}));
  blinded = false;
  pass(true);
  EXPECT_EQ(cards.size(), 1u);
  bridge->document.cells.erase(bridge->document.cells.begin() + 2);
  bridge->document.cells[2][1] = "21,700.00";
  pass(true);
  EXPECT_EQ(notices.back(),
            "\u2713 Checked 2 rows in Calc \u2014 the math holds.\nNothing double-counted; "
            "totals add up. (7 s)");
  bridge->running = false;
  pass(true);
  ASSERT_EQ(health.size(), 1u);
  EXPECT_EQ(health[0].detail,
            "Lumo can't reach Calc \u2014 it isn't running for this user, or runs sandboxed.");
  // No window in front to read: said, not silent.
  front.reset();
  pass(true);
  EXPECT_EQ(notices.back(),
            "No numbers to check here.\nOpen a spreadsheet, invoice, or model. (7 s)");
}

}  // namespace
}  // namespace lumo
