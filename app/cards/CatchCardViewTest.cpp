/*
 * Drives the card through real mouse clicks and checks which callbacks ran, which widgets remain
 * and where they sit. Each test declares a Calls record, builds a shown card around it with
 * card(), and finds buttons by object name. Tests that look for removed buttons first flush
 * deferred deletes, because the card disposes of them with deleteLater().
 */
#include "app/cards/CatchCardView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/island/PillButton.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

const std::string kText =
    "\u25CF Double-count in a rather long workbook title that goes on and on.ods\n"
    "Should total $23,000 \u2014 not $36,700\n\u201CContractor\u201D is counted twice \u00B7 rows "
    "6 and 9";

// Gives null when the card has no such button, which the tests use to prove absence. The search
// stops at direct children, which is enough because the card parents its buttons to itself.
PillButton* button(QWidget& card, const char* name) {
  return card.findChild<PillButton*>(name, Qt::FindDirectChildrenOnly);
}

// A failed ASSERT here leaves only this helper; the calling test carries on.
void click(PillButton* b) {
  ASSERT_TRUE(b);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// The card's callbacks hold this by reference, so it must outlive the card. Declaring it before
// the view ensures that, as locals are destroyed in reverse order.
struct Calls {
  int fix = 0, show = 0, undo = 0, resize = 0;
  std::optional<std::string> undoRefusal;
};

std::unique_ptr<CatchCardView> card(Calls& calls, bool canFix, bool fixResult) {
  auto view = std::make_unique<CatchCardView>(
      kText, canFix, "LibreOffice Calc",
      [&calls, fixResult] {
        ++calls.fix;
        return fixResult;
      },
      [&calls] { ++calls.show; },
      [&calls] {
        ++calls.undo;
        return calls.undoRefusal;
      });
  // Set after construction, so resize counts only later changes of content.
  view->onResize = [&calls] { ++calls.resize; };
  view->show();
  return view;
}

TEST(CatchCardView, OffersTheFixOnlyWhenItCanBeMade) {
  test::qtApp();
  Calls calls;
  auto view = card(calls, false, true);
  EXPECT_EQ(view->width(), CatchCardView::kWidth);
  EXPECT_FALSE(button(*view, "fixIt"));
  ASSERT_TRUE(button(*view, "showMe"));
  EXPECT_EQ(button(*view, "showMe")->title(), "Show me the cell");
  click(button(*view, "showMe"));
  EXPECT_EQ(calls.show, 1);
  // Showing the cell leaves the row as it was, unlike a fix.
  EXPECT_EQ(button(*view, "showMe")->title(), "Show me the cell");
}

TEST(CatchCardView, AFixThatLandsOffersItsUndoForGood) {
  test::qtApp();
  Calls calls;
  auto view = card(calls, true, true);
  EXPECT_EQ(button(*view, "showMe")->title(), "Show me");
  click(button(*view, "fixIt"));
  EXPECT_EQ(calls.fix, 1);
  EXPECT_EQ(calls.resize, 1);
  // The old buttons are hidden but still children until their deferred delete is delivered, so
  // findChild() would still return them without this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(button(*view, "fixIt"));
  EXPECT_FALSE(button(*view, "showMe"));
  auto* fixed = view->findChild<QLabel*>("fixed");
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->text(), "\u2713 Fixed");
  // The result sits under the text, never over it, inside the card.
  QCoreApplication::processEvents();
  const QWidget* text = view->findChild<QWidget*>("catchText");
  ASSERT_NE(text, nullptr);
  for (const QWidget* w :
       {static_cast<const QWidget*>(fixed), static_cast<const QWidget*>(button(*view, "undo"))}) {
    EXPECT_TRUE(w->isVisible());
    EXPECT_GT(w->geometry().top(), text->geometry().bottom());
    EXPECT_LE(w->geometry().bottom(), view->height());
  }
  // With no refusal set, undo leaves the button in place, so a second click reaches the callback
  // again and the count is 2.
  click(button(*view, "undo"));
  click(button(*view, "undo"));
  EXPECT_EQ(calls.undo, 2);
  EXPECT_TRUE(view->findChild<QLabel*>("fixed"));
  EXPECT_EQ(view->width(), CatchCardView::kWidth);
}

TEST(CatchCardView, ARefusedFixLeavesOnlyTheAmberLine) {
  test::qtApp();
  Calls calls;
  auto view = card(calls, true, false);
  click(button(*view, "fixIt"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view->findChildren<PillButton*>().isEmpty());
  auto* refused = view->findChild<QLabel*>("refused");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text(),
            "The sheet changed \u2014 I didn't touch it.\nRe-open the sheet and I'll re-check.");
  // One refit for the whole change, though the row was emptied and a line added.
  EXPECT_EQ(calls.resize, 1);
}

TEST(CatchCardView, ARefusedUndoSaysSoInTheCard) {
  test::qtApp();
  Calls calls;
  calls.undoRefusal = "Couldn't undo \u2014 the sheet changed since the fix.";
  auto view = card(calls, true, true);
  click(button(*view, "fixIt"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Taken after the fix, so the growth measured below comes from the amber line alone.
  const int before = view->height();
  click(button(*view, "undo"));
  auto* refused = view->findChild<QLabel*>("undoRefused");
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->isVisible());
  EXPECT_EQ(refused->text().toStdString(), *calls.undoRefusal);
  // The card grew to hold the line, below the buttons, over nothing.
  EXPECT_GT(view->height(), before);
  auto* undo = button(*view, "undo");
  EXPECT_GE(refused->geometry().top(), undo->geometry().bottom());
  EXPECT_LE(refused->geometry().bottom(), view->height());
}

TEST(CatchCardView, AClickAfterTheCardIsGoneDoesNothing) {
  test::qtApp();
  Calls calls;
  auto view = card(calls, true, true);
  auto* fix = button(*view, "fixIt");
  ASSERT_TRUE(fix);
  // Without a parent the button is not deleted with the card. Its handler then finds the weak
  // pointer null, and the test must delete the button itself.
  fix->setParent(nullptr);  // outlives the card, as a queued click could
  view.reset();
  click(fix);
  EXPECT_EQ(calls.fix, 0);
  delete fix;
}

}  // namespace
}  // namespace lumo
