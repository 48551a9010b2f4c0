#include "app/cards/ClickView.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <memory>
#include <vector>

#include "app/cards/CardLabels.hpp"
#include "app/island/PaintedText.hpp"
#include "app/island/Palette.hpp"
#include "app/testing/DrawnOnBlack.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// A text button draws its line where a plain label of the same text, font, colour,
// alignment and margins drew it, glyph for glyph: the label it replaced. Cut, too wide for
// its box, right-to-left, holding a mnemonic's ampersand, on a leading, centred or trailing
// line, or broken over two.
TEST(TextClickView, DrawsItsLineAsTheLabelOfItWould) {
  test::qtApp();
  struct Case {
    QString text;
    QFont font;
    QSize size;  // invalid: the size its text needs
    Qt::Alignment alignment = Qt::AlignCenter;
    QMargins margins;
    int elideTo = -1;
  };
  const QFont meta = cardFont(TypeStep::meta);
  const QFont strong = cardFont(TypeStep::meta, QFont::DemiBold);
  const std::vector<Case> cases = {
      {"\u2715", cardFont(TypeStep::body, QFont::Medium), {28, 28}},
      {"Not real", meta, {58, 26}},
      {"Draft reply \u21a9", strong, {}},
      {"Reopen the whole thread with Ana", strong, {44, 26}},  // wider than its box
      {"Reopen the whole thread with Ana \u21a9", strong, {120, 26}, Qt::AlignCenter, {}, 118},
      {"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
       meta,
       {140, 20},
       Qt::AlignLeft | Qt::AlignVCenter},
      {"\u2192 R&D", cardFont(TypeStep::meta, QFont::Medium), {52, 18}},
      {"Show the receipt", meta, {300, 18}, Qt::AlignLeft | Qt::AlignVCenter},
      {"Show 4 more", meta, {}, Qt::AlignLeft | Qt::AlignVCenter, {0, 4, 0, 0}},
      {"Two lines\nof a note", meta, {}, Qt::AlignRight | Qt::AlignBottom},
  };
  for (const Case& c : cases) {
    const QColor color = Palette::white62();
    std::unique_ptr<TextClickView> button(
        ClickView::withText(c.text, c.font, color, c.size, [] {}));
    QWidget host;
    QLabel* label = plainLabel(c.text, c.font, color, &host);
    label->setAlignment(c.alignment);
    label->setContentsMargins(c.margins);
    if (c.elideTo >= 0) {
      setElidedText(*label, c.text, c.elideTo);
      button->elideTo(c.elideTo);
    }
    button->setAlignment(c.alignment);
    button->setTextMargins(c.margins);
    if (!c.size.isValid()) {
      EXPECT_EQ(button->textSize(), label->sizeHint()) << c.text.toStdString();
      button->setFixedSize(button->textSize());
    }
    label->setFixedSize(button->size());
    EXPECT_EQ(button->shownText(), label->text()) << c.text.toStdString();
    EXPECT_EQ(button->fullText(), c.text);
    EXPECT_EQ(test::drawnOnBlack(*button), test::drawnOnBlack(*label)) << c.text.toStdString();
  }
}

// What a person and a screen reader are told of a cut button: its whole text, and the part
// shown ends in an ellipsis; given room again, it shows the whole text.
TEST(TextClickView, KeepsTheWholeTextOfACutLabelReachable) {
  test::qtApp();
  const QString text = "Pick up where you left it \u21a9";
  std::unique_ptr<TextClickView> button(ClickView::withText(
      text, cardFont(TypeStep::meta, QFont::DemiBold), Palette::white50(), {60, 26}, [] {}));
  const QSize whole = button->textSize();
  button->elideTo(58);
  EXPECT_TRUE(button->shownText().endsWith(QChar(0x2026))) << button->shownText().toStdString();
  EXPECT_EQ(button->fullText(), text);
  EXPECT_EQ(button->accessibleName(), text);
  EXPECT_EQ(button->neededSize(), whole) << "the check reads what the whole text needs";
  EXPECT_LT(button->textSize().width(), whole.width());
  button->elideTo(whole.width());
  EXPECT_EQ(button->shownText(), text);
  EXPECT_EQ(button->textSize(), whole);
}

// A button cut to each width shows what eliding its text at a word shows, also where the text
// just fits or just does not (a text that fits is no longer elided to find out), whether it
// comes to that width whole or from a cut.
TEST(TextClickView, ShowsWhatElidingShowsAtEveryWidth) {
  test::qtApp();
  const QStringList texts = {"Open \u21a9",
                             "Reopen the whole thread with Ana \u21a9",
                             "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                             "iiiiiiiiiiiiiiiiiiiil",
                             "W",
                             "Two lines\nof a note",
                             QString("long variant") + QChar(0x9c) + "short"};
  const QFont font = cardFont(TypeStep::meta, QFont::DemiBold);
  for (const QString& text : texts) {
    std::unique_ptr<TextClickView> cut(
        ClickView::withText(text, font, Palette::white50(), {}, [] {}));
    const int whole = cut->fontMetrics().horizontalAdvance(text);
    for (int width = whole + 3; width >= 1; --width) {
      const QString elided = elideAtWord(cut->fontMetrics(), text, width);
      std::unique_ptr<TextClickView> fresh(
          ClickView::withText(text, font, Palette::white50(), {}, [] {}));
      fresh->elideTo(width);
      EXPECT_EQ(fresh->shownText(), elided) << text.toStdString() << " at " << width;
      cut->elideTo(width);
      EXPECT_EQ(cut->shownText(), elided) << text.toStdString() << " at " << width << ", cut";
    }
    for (int width = 1; width <= whole + 3; ++width) {
      cut->elideTo(width);
      EXPECT_EQ(cut->shownText(), elideAtWord(cut->fontMetrics(), text, width))
          << text.toStdString() << " at " << width << ", widened";
    }
  }
}

}  // namespace
}  // namespace lumo
