/*
 * Exercises the setup widgets as a user, a screen reader and the eye would meet them. Dots and
 * mark are rendered into images and judged by pixels, the switch row is clicked and then driven
 * through its accessibility interface, and the field is typed into. Animated values are awaited by
 * polling, while logical state is checked at once.
 */
#include "app/onboarding/OnboardingComponents.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "app/island/Palette.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

class CeremonyComponentsTest : public ::testing::Test {
 protected:
  // Qt needs an application object before any widget is built, so this runs ahead of each test
  // body.
  void SetUp() override { test::qtApp(); }
};

struct DotReading {
  int size;
  bool light;
};

std::vector<DotReading> readDots(QWidget* dots) {
  std::vector<DotReading> read;
  // Children come back in the order they were added, so index 0 is dot 1. The lookup goes by
  // object name.
  for (QWidget* dot : dots->findChildren<QWidget*>("progressDot")) {
    // Dots paint their colour: render each on nothing and read its middle pixel's alpha.
    QImage image(dot->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the image
    // and hide the dot's own alpha.
    dot->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    // The threshold of 0.5 lies between the light dots and the dim ones, which are asked for at
    // 0.28.
    read.push_back({dot->width(), middle.alphaF() > 0.5f});
  }
  return read;
}

TEST_F(CeremonyComponentsTest, ProgressDotsMarkTheRung) {
  struct Case {
    int rung;
    std::vector<int> sizes;
    std::vector<bool> light;
  };
  const Case cases[] = {
      {1, {7, 6, 6, 6, 6}, {true, false, false, false, false}},
      {3, {6, 6, 7, 6, 6}, {true, true, true, false, false}},
      {5, {6, 6, 6, 6, 7}, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    // The builder returns a widget without a parent, so the test owns it.
    std::unique_ptr<QWidget> dots(CeremonyUI::progressDots(c.rung));
    dots->adjustSize();
    const auto read = readDots(dots.get());
    // Fatal on a mismatch, because the loop below indexes five entries.
    ASSERT_EQ(read.size(), 5u) << c.rung;
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(read[i].size, c.sizes[i]) << "rung " << c.rung << " dot " << i + 1;
      EXPECT_EQ(read[i].light, c.light[i]) << "rung " << c.rung << " dot " << i + 1;
    }
    EXPECT_EQ(dots->accessibleName(), QString("Step %1 of 5").arg(c.rung));
  }
}

TEST_F(CeremonyComponentsTest, TheMarkChangesLookOnlyWhenItDiffers) {
  CeremonyMarkView mark(CeremonyMarkView::Look::open, 96);
  EXPECT_EQ(mark.size(), QSize(96, 96));
  mark.set(CeremonyMarkView::Look::open, true);
  // The look is the same as before, so set() returns before it makes a fade.
  EXPECT_FALSE(mark.animating());
  mark.set(CeremonyMarkView::Look::struck, true);
  // No event loop has run since the fade began, so it cannot have finished yet.
  EXPECT_TRUE(mark.animating());
  EXPECT_EQ(mark.look(), CeremonyMarkView::Look::struck);

  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&mark);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::Graphic);
  EXPECT_EQ(a11y->text(QAccessible::Name), "Lumo blinded — the mark is struck through");
  mark.set(CeremonyMarkView::Look::dormant, false);
  // The interface fetched earlier already gives the new name, as it reads the look at each query.
  EXPECT_EQ(a11y->text(QAccessible::Name), "The Lumo mark");

  // Without an active painter nothing is drawn.
  EXPECT_FALSE(
      CeremonyMarkView::render(nullptr, QRectF(0, 0, 60, 60), CeremonyMarkView::Look::open));
}

TEST_F(CeremonyComponentsTest, TheStruckMarkCrossesTheWholeBox) {
  // The second image begins as a shared copy of the first; fill() gives each its own pixels.
  QImage open(120, 120, QImage::Format_ARGB32_Premultiplied), struck = open;
  open.fill(Qt::transparent);
  struck.fill(Qt::transparent);
  {
    // The scope ends the painter before the image's pixels are read.
    QPainter p(&open);
    ASSERT_TRUE(CeremonyMarkView::render(&p, QRectF(0, 0, 120, 120), CeremonyMarkView::Look::open));
  }
  {
    QPainter p(&struck);
    CeremonyMarkView::render(&p, QRectF(0, 0, 120, 120), CeremonyMarkView::Look::struck);
  }
  // The bar runs from the bottom left to the top right (y flipped from Qt's top left).
  const QPoint upperRight(96, 24);
  // At this size the scale is 1.8 with an offset of 6, so pixel (96, 24) is design point ((96 - 6)
  // / 1.8, (114 - 24) / 1.8) = (50, 50): on the bar, and clear of the letter.
  EXPECT_EQ(open.pixelColor(upperRight).alpha(), 0);
  EXPECT_GT(struck.pixelColor(upperRight).alpha(), 200);
  // The stem of the L is on the left, its foot along the bottom.
  EXPECT_GT(open.pixelColor(QPoint(41, 60)).alpha(), 200);
  // The foot's centre line is at y = 114 - 8 * 1.8 = 99.6 and its stroke is 16.2 wide, so it
  // covers about 91.5 to 107.7.
  EXPECT_GT(open.pixelColor(QPoint(70, 97)).alpha(), 200);
}

TEST_F(CeremonyComponentsTest, ASwitchRowFlipsOnceAnywhereAndReports) {
  std::vector<bool> reported;
  SealedToggleRow row("Password managers", "1Password, Bitwarden, KeePassXC", true,
                      [&](bool on) { reported.push_back(on); });
  row.resize(400, 52);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(30, 20));  // on the label
  // The callback runs inside the click, so no waiting is needed here.
  EXPECT_EQ(reported, std::vector<bool>{false});
  EXPECT_FALSE(row.isOn());
  // An exact comparison works because the animation's end handler stores the resting offset
  // itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row.knobOffset() == SealedToggleRow::kKnobOff; }));
  // In a row 400 wide the track spans x from 354 to 388, so this press lands on it.
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(380, 26));  // on the switch
  EXPECT_EQ(reported, (std::vector<bool>{false, true}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return row.knobOffset() == SealedToggleRow::kKnobOn; }));
  // Knob and track get their final values in the same handler, so the wait for the knob covers the
  // colour too.
  EXPECT_EQ(row.trackColor(), Palette::accent());

  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&row);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::CheckBox);
  EXPECT_EQ(a11y->text(QAccessible::Name), "Password managers");
  EXPECT_TRUE(a11y->state().checked);
  a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Read straight after the action: the checked state flips before the knob starts to move.
  EXPECT_FALSE(a11y->state().checked);
  EXPECT_EQ(reported.size(), 3u);
}

TEST_F(CeremonyComponentsTest, TheFieldTypesAndShowsItsPlaceholder) {
  CeremonyField field("A context  (e.g. Vantry)", "prefilled");
  EXPECT_EQ(field.height(), 40);
  EXPECT_EQ(field.field()->placeholderText(), "A context  (e.g. Vantry)");
  EXPECT_EQ(field.field()->text(), "prefilled");
  // Removes the prefill, so what is typed stands alone in the field.
  field.field()->clear();
  QTest::keyClicks(field.field(), "Vantry");
  EXPECT_EQ(field.field()->text(), "Vantry");
}

TEST_F(CeremonyComponentsTest, LabelsArePlainText) {
  std::unique_ptr<QLabel> title(CeremonyUI::title("<b>Acme</b>"));
  // The tags must show as typed characters instead of being read as markup.
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_TRUE(title->wordWrap());
  std::unique_ptr<QLabel> proof(CeremonyUI::proofLine("watching · ready", Palette::green()));
  EXPECT_EQ(proof->palette().color(QPalette::WindowText), Palette::green());
  EXPECT_FALSE(proof->wordWrap());
}

// A title that wraps is laid out in lines of even length: no line holds one word alone.
TEST_F(CeremonyComponentsTest, WrappedTitlesLeaveNoWordAlone) {
  for (const QString text : {QString("First, prove you can blind it"),
                             QString("What Lumo never watches"), QString("Welcome")}) {
    std::unique_ptr<QLabel> title(CeremonyUI::title(text, 400));
    title->setFixedWidth(400);
    title->setFixedHeight(title->heightForWidth(400));
    title->show();
    // The contents rectangle leaves out the balancing margins, so its width is the one the label
    // really wraps at.
    const QRect box = title->contentsRect();
    const QFontMetrics metrics(title->font());
    const QStringList words = text.split(' ');
    // Lay the words out as the label wraps them; the last line holds more than one word
    // whenever the title wraps at all.
    QStringList lines{QString()};
    for (const QString& word : words) {
      const QString tried = lines.back().isEmpty() ? word : lines.back() + " " + word;
      // Greedy filling: a word moves to a new line when adding it would pass the width, but the
      // first word of a line always stays.
      if (!lines.back().isEmpty() && metrics.horizontalAdvance(tried) > box.width()) {
        lines << word;
      } else {
        lines.back() = tried;
      }
    }
    // A title that fits on one line, such as a single word, has nothing to balance.
    if (lines.size() > 1) {
      EXPECT_GT(lines.back().split(' ').size(), 1) << text.toStdString();
    }
    EXPECT_LE(box.width(), 400) << text.toStdString();
  }
}

}  // namespace
}  // namespace lumo
