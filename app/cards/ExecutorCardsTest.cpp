// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers'
// member names.
#include "kit/ui-models/ExecutorCardText.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app/cards/ExecutorDryRunCard.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/cards/TierPill.hpp"

#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QTest>

#include "app/island/PillButton.hpp"
#include "app/island/PngFiles.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// Builds the dry-run and replay cards from hand-made models, then checks their texts, clicks their
// buttons and measures where the widgets land. Each test calls test::qtApp() first, since Qt
// widgets need an application object before they are constructed. Callbacks write to local
// counters or a log, so a test can prove which action fired and with what argument. The image
// helper paints just the child widgets over black, without the card's own background, and saves a
// PNG in the temp folder; a failed write fails the test.
void dump(QWidget& card, const char* name) {
  QImage framed(card.size(), QImage::Format_ARGB32);
  framed.fill(Qt::black);
  card.render(&framed, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(PngFiles::write(framed, QDir::temp().filePath(name)));
}

TEST(ExecutorDryRunCard, ShowsThePlanAndRunsOrCancels) {
  test::qtApp();
  ExecutorPreview preview{"git-tidy", "Tidy the repo", "Removes merged branches", {}};
  // The plan mixes t1 with t3 and a reversible step with one that is not. The card must show the
  // stricter side of both: a T3 pill and the note asking for a token.
  preview.lines = {
      {"git fetch --prune", "/home/bob/src/app", "refreshes remotes", true, ActionTier::t1},
      {"git branch -D old", "/home/bobby", "deletes a branch", false, ActionTier::t3}};
  int runs = 0, cancels = 0;
  ExecutorDryRunCard card(
      preview, "Acme", [&] { ++runs; }, [&] { ++cancels; }, "/home/bob");
  EXPECT_EQ(card.width(), ExecutorDryRunCard::kWidth);
  EXPECT_EQ(card.tierPill()->text(), "T3 \u00b7 token");
  // The two folders pin down how home is shortened. With home "/home/bob", "/home/bob/src/app"
  // becomes "~/src/app", but "/home/bobby" must stay whole: it shares the leading characters
  // without lying inside home. The strings come in card order, a command and its effect for each
  // step, then the closing note, so two steps give five.
  EXPECT_EQ(card.lines(),
            (QStringList{"git fetch --prune", "\u2192 refreshes remotes  \u00b7  in ~/src/app",
                         "git branch -D old", "\u2192 deletes a branch  \u00b7  in /home/bobby",
                         "Not reversible \u2014 this needs an explicit confirm token."}));
  EXPECT_EQ(card.accessibleName(),
            "Tidy the repo. Dry run. Removes merged branches. Run it, or cancel.");
  card.show();
  QTest::mouseClick(card.runButton(), Qt::LeftButton);
  QTest::mouseClick(card.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(cancels, 1);
  dump(card, "lumo-executor-dry-run.png");
}

TEST(ExecutorReplayCard, RowsOfferOnlyWhatIsSafe) {
  test::qtApp();
  ExecutorReplayModel model;
  model.doneCount = 1;
  model.failedCount = 1;
  ExecutorReplayModel::Row done{"L1",   "run", "fetched remotes",
                                "acme", 1,     ExecutorReplayModel::Row::Status::done,
                                true,   false, "/home/bob/src"};
  ExecutorReplayModel::Row failed{"L2",         "run", "pushed the branch",
                                  std::nullopt, 7,     ExecutorReplayModel::Row::Status::failed,
                                  false,        true,  std::nullopt};
  // One row can only be undone and the other only retried, so a button offered on the wrong row
  // changes the counts below. Just the first has a path, which exercises both forms of the Open
  // argument.
  model.rows = {done, failed};
  std::vector<std::string> log;
  ExecutorReplayCard card(
      model, "just now",
      {[&](const std::string& id) { log.push_back("undo " + id); },
       [&] { log.push_back("undo all"); },
       [&](const std::optional<std::string>& p) { log.push_back("open " + p.value_or("-")); },
       [&](const std::string& id) { log.push_back("retry " + id); },
       [&] { log.push_back("dismiss"); }});
  EXPECT_EQ(card.buttons("Undo").size(), 1u);
  EXPECT_EQ(card.buttons("Retry").size(), 1u);
  // Open does not depend on the row's outcome or on a path, so both rows have one.
  EXPECT_EQ(card.buttons("Open").size(), 2u);
  EXPECT_EQ(card.buttons("Undo all reversible").size(), 1u);
  EXPECT_EQ(card.lines(), (QStringList{QString::fromStdString(model.countLine()),
                                       "fetched remotes \u00b7 acme", "pushed the branch"}));
  EXPECT_EQ(card.accessibleName().toStdString(), "While you were gone. " + model.countLine() + ".");
  card.show();
  // Clicks go title by title, not row by row, and the log must follow that order. Both Opens are
  // pressed before the undo-all, for example, and the row without a path logs "open -".
  for (const char* title : {"Undo", "Retry", "Open", "Undo all reversible", "Dismiss"})
    for (auto* b : card.buttons(title)) QTest::mouseClick(b, Qt::LeftButton);
  // Comparing the whole log also catches a press that fires twice, does nothing or passes another
  // row's ID.
  EXPECT_EQ(log, (std::vector<std::string>{"undo L1", "retry L2", "open /home/bob/src", "open -",
                                           "undo all", "dismiss"}));
  dump(card, "lumo-executor-replay.png");

  // With no rows and no callbacks the card must still build. Undo-all goes away because nothing
  // can be undone, while Dismiss stays.
  ExecutorReplayCard empty({}, "just now", {});
  EXPECT_TRUE(empty.buttons("Undo all reversible").empty());
  EXPECT_EQ(empty.buttons("Dismiss").size(), 1u);
  EXPECT_TRUE(empty.lines().contains("Nothing to show \u2014 Lumo had nothing safe to run."));
}

// A row with a badge and two buttons wraps its step within the room they leave, so the step
// never draws under them, and every row stays inside the card.
TEST(ExecutorReplayCard, AStepWrapsBesideItsBadgeAndButtons) {
  test::qtApp();
  ExecutorReplayModel model;
  model.doneCount = 1;
  model.failedCount = 1;
  // This row offers both Undo and Retry, which forces the card to give them separate columns and
  // leaves the least room for the step. The second row has neither, yet its step gets the same
  // narrowed width.
  ExecutorReplayModel::Row both{"L1",   "run", "set git user.email to tovel@lumo.example",
                                "lumo", 2,     ExecutorReplayModel::Row::Status::done,
                                true,   true,  "/home/bob/src"};
  ExecutorReplayModel::Row one{"L2",         "run", "fetched remotes",
                               std::nullopt, 0,     ExecutorReplayModel::Row::Status::done,
                               false,        false, std::nullopt};
  model.rows = {both, one};
  ExecutorReplayCard card(model, "2 minutes", {});
  card.show();
  // Applies the layout now, so that the positions read below are settled.
  card.layout()->activate();
  // Widgets report positions relative to their parent, so each rectangle is mapped into card
  // coordinates before any comparison.
  const auto inCard = [&](QWidget* w) { return QRect(w->mapTo(&card, QPoint()), w->size()); };
  std::vector<QRect> trailing;
  for (auto* pill : card.findChildren<TierPill*>()) trailing.push_back(inCard(pill));
  for (auto* b : card.findChildren<PillButton*>()) trailing.push_back(inCard(b));
  for (auto* step : card.findChildren<StyledTextView*>()) {
    const QRect r = inCard(step);
    // The limit is the card's width less its right inset, 504 - 22 = 482. A step starting at 22
    // and 260 wide has its right edge at 281, as QRect::right() is left + width - 1.
    EXPECT_LE(r.right(), card.width() - 22) << step->accessibleName().toStdString();
    // Each step is tested against the badges and buttons of all rows and the footer, so text
    // spilling down into a neighbouring row fails too.
    for (const QRect& t : trailing)
      EXPECT_FALSE(r.intersects(t)) << step->accessibleName().toStdString();
  }
  dump(card, "lumo-executor-replay-wrapped.png");
}

// Rows of mixed kinds (done and undoable, failed and retryable, needing the operator with
// neither) keep one grid: each badge, each Undo or Retry and each Open stands at the same
// left edge as the row's above.
TEST(ExecutorReplayCard, BadgesAndButtonsStandInColumns) {
  test::qtApp();
  using Status = ExecutorReplayModel::Row::Status;
  ExecutorReplayModel model;
  model.doneCount = model.failedCount = model.needsYouCount = 1;
  model.rows = {
      {"L1", "run", "set git user.email to tovel@lumo.example", "lumo", 2, Status::done, true,
       false, "/home/bob/src"},
      {"L2", "run", "set git user.name to Tovel", "lumo", 2, Status::failed, false, true,
       "/home/bob/src"},
      {"L3", "run", "push identity fix to origin", "lumo", 3, Status::needsYou, false, false,
       "/home/bob/src"},
  };
  ExecutorReplayCard card(model, "2 minutes", {});
  card.show();
  card.layout()->activate();
  // Collects the distinct left edges in card coordinates. A set drops duplicates, so a size of one
  // means the widgets line up exactly.
  const auto lefts = [&card](const std::vector<QWidget*>& widgets) {
    std::set<int> out;
    for (QWidget* w : widgets) out.insert(w->mapTo(&card, QPoint()).x());
    return out;
  };
  std::vector<QWidget*> badges;
  for (auto* pill : card.findChildren<TierPill*>()) badges.push_back(pill);
  std::vector<QWidget*> actions, opens;
  for (const char* title : {"Undo", "Retry"})
    for (auto* b : card.buttons(title)) actions.push_back(b);
  for (auto* b : card.buttons("Open")) opens.push_back(b);
  // These counts are fatal assertions because the code below dereferences begin() of each set,
  // which needs at least one element. They also stop a missing widget from passing as an aligned
  // column.
  ASSERT_EQ(badges.size(), 3u);
  ASSERT_EQ(actions.size(), 2u);
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(lefts(badges).size(), 1u);
  // Undo and Retry sit in different rows here and no row has both, so they are expected to share a
  // single column.
  EXPECT_EQ(lefts(actions).size(), 1u);
  EXPECT_EQ(lefts(opens).size(), 1u);
  EXPECT_LT(*lefts(badges).begin(), *lefts(actions).begin());
  EXPECT_LT(*lefts(actions).begin(), *lefts(opens).begin());
}

}  // namespace
}  // namespace lumo
