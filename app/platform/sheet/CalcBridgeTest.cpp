#include "app/platform/sheet/CalcBridge.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/platform/sheet/test/RunningCalc.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/catch/SheetFix.hpp"
#include "kit/catch/SheetFixPlan.hpp"
#include "kit/catch/flow/CatchFlow.hpp"
#include "kit/model/UsageLedger.hpp"

extern char** environ;

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Status = SheetBridgeResult::Status;
using test::eventually;
using test::kOffice;
using test::RunningCalc;

const std::string kMetro = "Contractor \u2014 Metro build";

struct FixedClock final : Clock {
  TimePoint now() const override { return *parseIso("2026-07-05T09:00:00Z"); }
};

// A bridge to the office once its socket answers and `title` is the front document.
std::shared_ptr<CalcBridge> bridgeTo(RunningCalc& calc, const std::string& title) {
  auto bridge = std::make_shared<CalcBridge>(
      CalcBridge::defaultHelper(), [](std::string_view line) { std::cerr << line << "\n"; });
  const bool ready = eventually([&] {
    calc.restartIfAsked();
    const auto office = OfficeInstance::ofProcess(calc.pid());
    return office && office->isLive() &&
           bridge->read({"libreoffice-calc", calc.pid()}).grid.title == title;
  });
  return ready ? bridge : nullptr;
}

// One office for the whole story: it takes seconds to start, so the read, the catch, the
// gated fix, its read-back, the undo and the refusals run against the same ledger.
TEST(CalcBridgeLive, ReadsCatchesFixesAndUndoesInARealCalc) {
  if (CalcBridge::defaultHelper().empty() || !fs::exists(kOffice))
    GTEST_SKIP() << "no office or helper on this machine";
  test::TempDir home;
  const fs::path csv = home.path() / "op-ledger.csv";
  std::ofstream(csv) << "Item,Amount,Where\n"
                        "Salaries,8000,row 3\n"
                        "AWS,1300.5,row 4\n"
                        "\""
                     << kMetro
                     << "\",13700,row 6\n"
                        "\""
                     << kMetro
                     << "\",13700,row 9\n"
                        "\"Note, \"\"quoted\"\"\",n/a,\n"
                        "Total,40000,B10\n";
  RunningCalc calc(home.path(), csv);
  ASSERT_GT(calc.pid(), 0);
  auto bridge = bridgeTo(calc, "op-ledger.csv");
  ASSERT_TRUE(bridge) << "Calc did not open the ledger";
  const SheetFront front{"libreoffice-calc", calc.pid()};
  const auto grid = [&] { return bridge->read(front).grid; };

  // The read: shown texts, formulas, quotes and commas inside cells.
  const SheetGrid before = grid();
  EXPECT_EQ(before.originRow, 0);
  ASSERT_EQ(before.cells.size(), 7u);
  EXPECT_EQ(before.cells[2], (std::vector<std::string>{"AWS", "1300.5", "row 4"}));
  EXPECT_EQ(before.cells[5][0], "Note, \"quoted\"");
  EXPECT_EQ(before.formulas[3], (std::vector<std::string>{kMetro, "13700", "row 6"}));

  // The catch flags the double count first; the total is off beyond it as well.
  CatchFlow::Seams seams;
  seams.bridge = bridge;
  seams.windowTitle = [](std::int32_t) {
    return std::optional<std::string>("op-ledger.csv - LibreOffice Calc");
  };
  const auto outcome =
      CatchFlow(seams).computeCatch({calc.pid(), "libreoffice-calc", "LibreOffice Calc"}, false);
  const auto* found = outcome.as<CatchOutcome::Found>();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->signature, "op-ledger.csv|doubleCount|1370000");
  EXPECT_TRUE(found->fix.canAutoFix);

  // Refusals first: a row that changed, another document; nothing moves, and the reveal
  // selects the row.
  auto request = SheetFixPlan::planDelete(before, kMetro, 13700, 1, "stale");
  ASSERT_TRUE(request);
  auto edited = *request;
  edited.expectFormulas[1] = "13701";
  EXPECT_EQ(bridge->deleteRow(front, edited), (SheetBridgeResult{Status::refused, "row-changed"}));
  auto elsewhere = *request;
  elsewhere.title = "payroll.ods";
  EXPECT_EQ(bridge->deleteRow(front, elsewhere), (SheetBridgeResult{Status::refused, "wrong-doc"}));
  EXPECT_TRUE(bridge->select(front, request->row, 0, 2).ok());
  EXPECT_EQ(grid(), before);

  // The gated fix, proved by read-back.
  test::TempDir workspace;
  InMemoryDefaults defaults;
  FixedClock clock;
  GatedHands hands(Workspace(workspace.path()), defaults, clock);
  HandActivityCenter activity;
  const auto result = SheetFix::perform(found->fix, hands, activity, bridge, clock,
                                        [] { return std::string("c0ffee42"); });
  ASSERT_TRUE(result.ok);
  const auto lines = UsageLedger(Workspace(workspace.path())).all();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].detail,
            "lane=sheetwriter tier=t2 decision=autoProceed outcome=done grad=0->1");
  EXPECT_TRUE(fs::exists(workspace.path() / "agent/hands-gate-state.json"));
  EXPECT_EQ(activity.history().back().phrase, "fixed the double-count in LibreOffice Calc");
  const SheetGrid after = grid();
  ASSERT_EQ(after.cells.size(), 6u);
  EXPECT_EQ(after.cells[4][0], "Note, \"quoted\"");
  EXPECT_EQ(after.formulas[5][1], "23000.5");  // the literal total: the remaining items

  // An edit after the fix (another step on top) keeps the undo from touching anything.
  ASSERT_TRUE(result.record);
  auto other = SheetFixPlan::planDelete(after, "Salaries", 8000, 2, "someone else");
  ASSERT_TRUE(other);
  ASSERT_TRUE(bridge->deleteRow(front, *other).ok());
  EXPECT_EQ(SheetFix::undo(*result.record, *bridge), SheetFix::undoRefusedText("LibreOffice Calc"));
  EXPECT_TRUE(bridge->undo(front, after.url, after.title, "someone else").ok());
  EXPECT_EQ(grid(), after);

  // Our step on top again: the undo restores formulas and shown texts exactly, once.
  EXPECT_EQ(SheetFix::undo(*result.record, *bridge), std::nullopt);
  EXPECT_EQ(grid(), before);
  EXPECT_EQ(bridge->undo(front, before.url, before.title, result.record->undoTitle).status,
            Status::refused);
  bridge->shutdown();
}

// The duplicate's row also holds a table beside the ledger and a note far to the right:
// the fix takes only the ledger's cells of it, and its undo gives back every cell.
TEST(CalcBridgeLive, TheFixLeavesCellsBesideTheLedgerWhereTheyAre) {
  if (CalcBridge::defaultHelper().empty() || !fs::exists(kOffice))
    GTEST_SKIP() << "no office or helper on this machine";
  test::TempDir home;
  const fs::path csv = home.path() / "side-table.csv";
  const std::string farNote = std::string(20, ',') + "keep me";
  std::ofstream(csv) << "Item,Amount,Where,,Plan,Owner\n"
                        "Salaries,8000,row 2,,Q3 plan,Ana\n"
                        "Metro build,13700,row 3,,,\n"
                        "AWS,1300.5,row 4,,,\n"
                        "Metro build,13700,row 5,,Q4 plan,Dee"
                     << farNote
                     << "\n"
                        "Total,36700,B6,,,\n";
  RunningCalc calc(home.path(), csv);
  ASSERT_GT(calc.pid(), 0);
  auto bridge = bridgeTo(calc, "side-table.csv");
  ASSERT_TRUE(bridge) << "Calc did not open the ledger";
  const SheetFront front{"libreoffice-calc", calc.pid()};
  const SheetGrid before = bridge->read(front).grid;
  ASSERT_EQ(before.cells.size(), 6u);
  ASSERT_EQ(before.cells[4].size(), 26u);

  const auto request = SheetFixPlan::planDelete(before, "Metro build", 13700, 1, "fix");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->row, 4);
  EXPECT_EQ(request->ledgerFirstColumn, 0);
  EXPECT_EQ(request->ledgerLastColumn, 2);
  ASSERT_TRUE(bridge->deleteRow(front, *request).ok());

  const SheetGrid after = bridge->read(front).grid;
  ASSERT_EQ(after.cells.size(), 5u);
  const auto cell = [&](std::size_t r, std::size_t c) { return after.cells[r][c]; };
  EXPECT_EQ(cell(4, 0), "Total");
  EXPECT_EQ(after.formulas[4][1], "23000.5");
  EXPECT_EQ(cell(4, 4), "Q4 plan");
  EXPECT_EQ(cell(4, 5), "Dee");
  EXPECT_EQ(cell(4, 25), "keep me");
  EXPECT_EQ(cell(1, 4), "Q3 plan");
  EXPECT_EQ(cell(3, 0), "AWS");

  EXPECT_TRUE(bridge->undo(front, after.url, after.title, "fix").ok());
  EXPECT_EQ(bridge->read(front).grid, before);
  bridge->shutdown();
}

TEST(CalcBridge, NeverStartsAnOffice) {
  test::TempDir dir;
  // A process that looks like an office (its executable is named soffice.bin) whose
  // profile has no live socket, beside a soffice that records being run.
  const fs::path program = dir.path() / "program";
  fs::create_directories(program);
  fs::copy_file("/bin/sleep", program / "soffice.bin");
  const fs::path record = dir.path() / "ran";
  {
    std::ofstream stub(program / "soffice");
    stub << "#!/bin/sh\necho \"$@\" >> '" << record.string() << "'\n";
  }
  fs::permissions(program / "soffice", fs::perms::owner_all);
  pid_t pid = 0;
  std::string binary = (program / "soffice.bin").string(), seconds = "30";
  char* argv[] = {binary.data(), seconds.data(), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, environ), 0);
  std::this_thread::sleep_for(50ms);  // only for /proc to show the new image

  // A helper that records being run stands in for the real one.
  const fs::path helper = dir.path() / "helper";
  {
    std::ofstream stub(helper);
    stub << "#!/bin/sh\necho helper >> '" << record.string() << "'\n";
  }
  fs::permissions(helper, fs::perms::owner_all);
  CalcBridge bridge(helper, [](std::string_view) {});
  EXPECT_EQ(bridge.read({"libreoffice-calc", pid}).result.status, Status::notAuthorized);
  EXPECT_EQ(bridge.read({"libreoffice-calc", ::getpid()}).result.status, Status::notAuthorized);
  EXPECT_EQ(bridge.read({"org.gnome.TextEditor", pid}).result.status, Status::unsupported);
  bridge.shutdown();
  EXPECT_FALSE(fs::exists(record));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  std::vector<std::string> logged;
  CalcBridge missing(dir.path() / "no-helper", [&](std::string_view l) { logged.emplace_back(l); });
  EXPECT_TRUE(missing.supported().empty());
  EXPECT_EQ(logged.size(), 1u);
}

TEST(CalcBridge, ComputesTheOfficeSocketOfAProfile) {
  EXPECT_EQ(OfficeInstance::fileURL("/tmp/pro fil\u00E9"), "file:///tmp/pro%20fil%C3%A9");
  EXPECT_EQ(OfficeInstance::profileURLFor({"soffice.bin", "-env:UserInstallation=file:///x"}, {}),
            "file:///x");
  EXPECT_EQ(OfficeInstance::profileURLFor({"soffice.bin"}, {{"HOME", "/home/a b"}}),
            "file:///home/a%20b/.config/libreoffice/4");
  EXPECT_EQ(OfficeInstance::profileURLFor({}, {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}}),
            "file:///c/libreoffice/4");
}

TEST(CalcBridge, ReadsGridsFromReplies) {
  const Json reply = {{"title", "t.ods"},
                      {"url", "file:///t.ods"},
                      {"origin_row", 3},
                      {"origin_column", 2},
                      {"values", {{"Rent", 1234.56, 45354}, {"x\xFFy", nullptr, 13700}}},
                      {"formulas", {{"Rent", "1234.56", "45354"}, {"x", "", "=A1"}}},
                      {"shown", {{"Rent", "1.234,56", "2024-03-03"}, {"", "", "###"}}}};
  const auto grid = CalcBridge::gridFromReply(reply);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cells, (std::vector<std::vector<std::string>>{{"Rent", "1234.56", "2024-03-03"},
                                                                {"x\uFFFDy", "", "13700"}}));
  EXPECT_EQ(grid->originRow, 3);
  EXPECT_FALSE(CalcBridge::gridFromReply(Json::array()));
}

}  // namespace
}  // namespace lumo
