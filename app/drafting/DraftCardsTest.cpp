/*
 * Drives the two drafting cards as live widgets: each test builds one from literal text and
 * lambdas, then checks text formats, pixel sizes or what the lambdas recorded after a click. Each
 * test calls test::qtApp() before it builds a widget, because Qt needs an application object
 * first. The recording lambdas capture locals by reference, so those locals are declared ahead of
 * the card and outlive it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include "app/drafting/DraftReviewCard.hpp"
#include "app/drafting/InsertUndoCard.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/PngFiles.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using Kind = SuppressGrounding::Kind;

// QTextCursor::charFormat() reports the character before the cursor, so the cursor is set one past
// the wanted one: for position 0 it stands at 1 and reads character 0.
QTextCharFormat formatAt(QTextEdit* edit, int position) {
  QTextCursor c(edit->document());
  c.setPosition(position + 1);
  return c.charFormat();
}

TEST(DraftReviewCard, MarksTheFlaggedBitsAndRendersToPng) {
  test::qtApp();
  std::string typed;
  DraftReviewCard card(
      "Hi Ana, invoice 42 is at https://pay.example.net today. Invoice 42 stays.", "Acme Labs",
      {{Kind::url, "https://pay.example.net"}, {Kind::entity, "invoice 42"}},
      [&](const std::string& t) { typed = t; }, [] {});
  EXPECT_EQ(card.width(), DraftReviewCard::kWidth);
  const QString body = card.bodyView()->toPlainText();
  // QString::indexOf is case-sensitive by default, so this and the next lookup land on different
  // places. One lower-case flag must mark both spellings.
  EXPECT_EQ(formatAt(card.bodyView(), body.indexOf("invoice 42")).underlineStyle(),
            QTextCharFormat::DotLine);
  EXPECT_EQ(formatAt(card.bodyView(), body.indexOf("Invoice 42")).underlineStyle(),
            QTextCharFormat::DotLine);
  EXPECT_EQ(formatAt(card.bodyView(), body.indexOf("today")).underlineStyle(),
            QTextCharFormat::NoUnderline);
  EXPECT_TRUE(card.bodyView()->isReadOnly());
  EXPECT_TRUE(card.accessibleName().startsWith("Check this draft before Lumo types it. "));

  test::TempDir dir;
  const QString png = QString::fromStdString((dir.path() / "draft-review.png").string());
  // grab() renders the card without it being shown on a screen.
  EXPECT_TRUE(PngFiles::write(card.grab().toImage(), png));
  EXPECT_TRUE(std::filesystem::file_size(png.toStdString()) > 0);

  card.runCallToAction();
  EXPECT_EQ(typed, "Hi Ana, invoice 42 is at https://pay.example.net today. Invoice 42 stays.")
      << "unedited, the draft goes exactly as passed in";
}

// The notes under the draft stand at one pitch, each taking the height its one line needs.
TEST(DraftReviewCard, NotesAreEvenlySpaced) {
  test::qtApp();
  DraftReviewCard card(
      "Hi Marta, line 14: $14,800 from Tuesday. Talk soon, Ana.", "Quillmar",
      {{Kind::entity, "$14,800"},
       {Kind::entity, "Hi Marta"},
       {Kind::entity, "Ana"},
       {Kind::entity, "line 14"}},
      [](const std::string&) {}, [] {});
  card.show();
  // Forces the geometry now, without waiting for the event loop; the y() and height() values read
  // below depend on it.
  card.layout()->activate();
  std::vector<int> tops;
  for (auto* note : card.findChildren<QLabel*>("reviewNote")) {
    tops.push_back(note->y());
    // Under two line spacings means the label takes the room of a single line.
    EXPECT_LT(note->height(), 2 * note->fontMetrics().lineSpacing()) << note->text().toStdString();
  }
  // Comparing gaps needs at least three notes; with two the loop below would run zero times and
  // prove nothing.
  ASSERT_GE(tops.size(), 3u);
  for (std::size_t i = 2; i < tops.size(); ++i)
    EXPECT_EQ(tops[i] - tops[i - 1], tops[1] - tops[0]) << i;
}

TEST(DraftReviewCard, EditSendsTheChangedText) {
  test::qtApp();
  std::string typed;
  bool cancelled = false;
  DraftReviewCard card(
      "Quote: $9,999.", "Acme", {{Kind::amount, "$9,999"}},
      [&](const std::string& t) { typed = t; }, [&] { cancelled = true; });
  QTest::mouseClick(card.editButton(), Qt::LeftButton);
  EXPECT_FALSE(card.bodyView()->isReadOnly());
  EXPECT_TRUE(card.model().editing());
  card.bodyView()->moveCursor(QTextCursor::End);
  card.bodyView()->insertPlainText(" Thanks!");
  // The inserted text exists only in the editor, so this press shows that an edited card sends the
  // editor's text and not the model's body.
  QTest::mouseClick(card.typeButton(), Qt::LeftButton);
  EXPECT_EQ(typed, "Quote: $9,999. Thanks!");
  // Typing leaves the card in place, so the same card can still take a Cancel press.
  QTest::mouseClick(card.cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(cancelled);
}

TEST(DraftReviewCard, TheBoxGrowsWithTheDraftWithinItsBounds) {
  test::qtApp();
  DraftReviewCard small(
      "One line.", "Acme", {}, [](const std::string&) {}, [] {});
  // The box height is fixed in the constructor, so it can be read without showing the card.
  EXPECT_EQ(small.boxView()->height(), 44);
  std::string longDraft;
  // 80 copies of 37 characters make 2960, far more than the tallest box can show.
  for (int i = 0; i < 80; ++i) longDraft += "A long line of the draft that wraps. ";
  DraftReviewCard big(
      longDraft, "Acme", {}, [](const std::string&) {}, [] {});
  EXPECT_EQ(big.boxView()->height(), 220);
}

TEST(InsertUndoCard, ShowsTheMessageAndUndoes) {
  test::qtApp();
  int undos = 0;
  InsertUndoCard card("\u2713 Lumo typed your reply to Acme into Text Editor", [&] { ++undos; });
  EXPECT_EQ(card.undoButton()->title(), "Undo \u2014 remove it");
  // The accessible name is the message, a space, the button's title and a full stop.
  EXPECT_EQ(card.accessibleName(),
            "\u2713 Lumo typed your reply to Acme into Text Editor Undo \u2014 remove it.");
  QTest::mouseClick(card.undoButton(), Qt::LeftButton);
  // A counter, unlike a flag, also catches an undo that fires twice for one click.
  EXPECT_EQ(undos, 1);
}

}  // namespace
}  // namespace lumo
