#include "kit/hands/HandActivityCenter.hpp"

#include "app/catch/CatchController.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "app/cards/CatchCardView.hpp"
#include "app/island/PillButton.hpp"
#include "app/platform/sheet/CalcBridge.hpp"
#include "app/platform/sheet/test/RunningCalc.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// The watch against a real Calc: two passes bring one card, and the card's own buttons fix
// the sheet and take the fix back.
TEST(CatchOnCalc, TwoWatchPassesBringOneCardWhoseFixAndUndoActOnTheSheet) {
  if (CalcBridge::defaultHelper().empty() || !std::filesystem::exists(test::kOffice))
    GTEST_SKIP() << "no office or helper on this machine";
  test::qtApp();
  qRegisterMetaType<CatchOutcome>("lumo::CatchOutcome");
  test::TempDir home;
  const auto csv = home.path() / "budget.csv";
  std::ofstream(csv) << "Rent,1200\nPayroll,5000\nPayroll,5000\nTotal,11200\n";
  test::RunningCalc calc(home.path(), csv);
  auto bridge = std::make_shared<CalcBridge>(CalcBridge::defaultHelper(), [](std::string_view) {});
  ASSERT_TRUE(test::eventually([&] {
    calc.restartIfAsked();
    return bridge->read({"libreoffice-calc", calc.pid()}).grid.title == "budget.csv";
  }));

  test::TempDir workspace;
  InMemoryDefaults defaults;
  GatedHands hands{Workspace(workspace.path()), defaults};
  HandActivityCenter activity;
  std::vector<std::unique_ptr<CatchCardView>> cards;
  std::vector<std::string> notices;
  CatchController::Hooks hooks;
  hooks.front = [&] {
    return std::optional(FrontApplication{calc.pid(), "libreoffice-calc", "LibreOffice Calc"});
  };
  hooks.notice = [&](const std::string& text, int) { notices.push_back(text); };
  hooks.showCard = [&](CatchCardView& card) {
    cards.emplace_back(&card);
    card.show();
  };
  hooks.performFix = [&](const CatchFix& fix, std::shared_ptr<SheetBridge> b) {
    return SheetFix::perform(fix, hands, activity, std::move(b), SystemClock::shared(),
                             [] { return std::string("5e11a7"); });
  };
  CatchController controller(workspace.path(), defaults, bridge, std::move(hooks));
  const auto pass = [&] {
    QSignalSpy finished(&controller, &CatchController::passFinished);
    controller.sweepOnce();
    ASSERT_TRUE(finished.wait(20000));
  };
  pass();
  EXPECT_TRUE(cards.empty());
  pass();
  ASSERT_EQ(cards.size(), 1u);
  const SheetGrid before = bridge->read({"libreoffice-calc", calc.pid()}).grid;

  const auto click = [&](const char* name) {
    auto* button = cards.back()->findChild<PillButton*>(name);
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  };
  click("fixIt");
  ASSERT_TRUE(cards.back()->findChild<QLabel*>("fixed"));
  const SheetGrid after = bridge->read({"libreoffice-calc", calc.pid()}).grid;
  ASSERT_EQ(after.cells.size(), 3u);
  EXPECT_EQ(after.cells[2], (std::vector<std::string>{"Total", "6200"}));
  click("undo");
  EXPECT_EQ(bridge->read({"libreoffice-calc", calc.pid()}).grid, before);
  EXPECT_TRUE(notices.empty());
  bridge->shutdown();
}

}  // namespace
}  // namespace lumo
