/*
 * Checks the week card and the detail window against one made-up week, built by busyWeek() and
 * calls(). The views are real widgets: the tests read their texts by object name, click their
 * buttons and compare what the callbacks received. Each test also renders its view to a PNG in the
 * temporary directory for a person to look at.
 */
#include "app/cards/WeekCardView.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTest>

#include "app/cards/ClickView.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/PngFiles.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"
#include "kit/ui-models/WeekCard.hpp"

namespace lumo {
namespace {

// The total of 8 is 5 calls, 2 drafts and 1 surfaced item; the 6 commitments are not receipts of
// their own. The two spaces add up to the same figures, so changes here must keep both in step.
WeekReview busyWeek() {
  WeekReview review;
  review.since = "2026-07-06T00:00:00Z";
  review.until = "2026-07-13T00:00:00Z";
  review.callsCaptured = 5;
  review.callCommitments = 6;
  review.draftsInserted = 2;
  review.surfacedForgotten = 1;
  review.totalReceipts = 8;
  WeekReview::SpaceRollup acme{"acme", "Acme & Co"};
  acme.callsCaptured = 5;
  acme.callCommitments = 6;
  acme.draftsInserted = 2;
  WeekReview::SpaceRollup blue{"blue", "Blue Harbor"};
  blue.surfacedForgotten = 1;
  review.spaces = {acme, blue};
  return review;
}

// The index goes into both the start time and the text, so every row can be told apart. It is
// appended to the day's first digit, so n must stay at 10 or below: index 0 gives July 10 and
// index 9 gives July 19.
std::vector<WeekCallReceipt> calls(int n) {
  std::vector<WeekCallReceipt> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(
        {"2026-07-1" + std::to_string(i) + "T15:00:00Z", "Acme & Co",
         "Thu \u00b7 Acme & Co \u00b7 97m \u2014 caught " + std::to_string(i) + " commitments", i});
  return rows;
}

// Draws child widgets over a black backdrop. Only the writing of the file is checked, not the
// pixels.
void grab(QWidget& widget, const QString& name) {
  QImage framed(widget.size(), QImage::Format_ARGB32);
  framed.fill(Qt::black);
  widget.render(&framed, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(PngFiles::write(framed, QDir::temp().filePath(name)));
}

TEST(WeekCardView, ShowsThreeCallsTheOtherReceiptsAndOpensTheFullWeek) {
  test::qtApp();
  const auto review = busyWeek();
  const auto rows = calls(5);
  int opened = 0;
  WeekCardView card(review, rows, [&] { ++opened; });
  EXPECT_EQ(card.width(), WeekCardView::kWidth);
  const auto lines = card.lines();
  // Three call rows, one overflow line and two receipt lines.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0].toStdString(), rows[0].text);
  // Five calls less the three shown.
  EXPECT_EQ(lines[3], "  +2 more calls this week");
  // The rows show the calls, so the calls receipt line is left out.
  EXPECT_TRUE(lines[4].startsWith("surfaced 1 thing"));
  EXPECT_TRUE(lines[5].startsWith("typed 2 drafts"));
  EXPECT_EQ(card.accessibleName().toStdString(), WeekCard::accessibilityLabel(review, rows));
  ASSERT_NE(card.openFullButton(), nullptr);
  EXPECT_EQ(card.openFullButton()->title(), "Open the full week");
  EXPECT_EQ(card.openFullButton()->accessibleName(), "Open the full week \u2014 per-space detail");
  card.show();
  QTest::mouseClick(card.openFullButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  grab(card, "lumo-week-card.png");

  // Nothing to show: the empty line, no rows and no button.
  WeekReview empty = review;
  empty.totalReceipts = 0;
  // The five rows are still passed in, which proves that the zero total decides, not an empty
  // list.
  WeekCardView quiet(empty, rows, [] {});
  EXPECT_EQ(quiet.lines(), QStringList{WeekCard::emptyLine});
  EXPECT_EQ(quiet.openFullButton(), nullptr);
  EXPECT_TRUE(quiet.accessibleName().endsWith(". No receipts yet."));
}

TEST(WeekDetailWindow, OneWindowWhoseCallRowsReopenTheirCall) {
  test::qtApp();
  const auto review = busyWeek();
  const auto rows = calls(4);
  std::vector<std::string> reopened;
  // The null callback also covers a window whose rows cannot be clicked.
  QPointer<QWidget> first = WeekDetailWindow::show(review, rows, nullptr);
  QWidget* window =
      WeekDetailWindow::show(review, rows, [&](const std::string& s) { reopened.push_back(s); });
  // The replaced window is deleted through the event loop, so the test has to let events run
  // before the pointer clears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 3000));
  EXPECT_EQ(WeekDetailWindow::window(), window);
  EXPECT_EQ(window->windowTitle(), "Lumo's week");
  // At least 460 wide: more when the text column and the scroll bar need it.
  EXPECT_GE(window->width(), 460);
  EXPECT_EQ(window->height(), 540);

  const auto buttons = window->findChildren<ClickView*>("reopenCall");
  // Four calls give four buttons, one more than the card would show.
  ASSERT_EQ(buttons.size(), 4);
  EXPECT_EQ(buttons[1]->accessibleName().toStdString(), rows[1].text + " \u2014 reopen this call");
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  // Comparing the whole list also proves that one click reopens exactly one call.
  EXPECT_EQ(reopened, std::vector<std::string>{rows[1].startedAt});

  QStringList names, details;
  for (auto* l : window->findChildren<QLabel*>("spaceName")) names << l->text();
  for (auto* l : window->findChildren<QLabel*>("spaceDetail")) details << l->text();
  EXPECT_EQ(names, (QStringList{"Acme & Co", "Blue Harbor"}));
  // Counts that are zero are left out, so the second space shows a single item.
  EXPECT_EQ(details, (QStringList{"2 drafts typed \u00b7 5 calls (6 commitments)", "1 surfaced"}));
  bool subtitle = false;
  // The subtitle label has no object name, so all labels are searched for its text.
  for (auto* l : window->findChildren<QLabel*>())
    subtitle |= l->text() == "Jul 6 \u2013 Jul 13 \u00b7 8 receipts across 2 spaces";
  EXPECT_TRUE(subtitle);
  grab(*window, "lumo-week-window.png");
  window->close();
}

}  // namespace
}  // namespace lumo
