/*
 * Checks the pill's looks, click rules, contrast and width. Tests of behaviour show a real button
 * and send it events, while tests of looks call the static `colorsFor` and need no widget. Hover
 * changes fade, so their colours are waited for; press and release apply theirs before the event
 * call returns, so those are compared directly.
 */
#include "app/island/PillButton.hpp"
#include "app/island/TypeScale.hpp"

#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "app/island/Palette.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

class PillButtonTest : public ::testing::Test {
 protected:
  // Runs before each test body, since a QWidget cannot be built without an application object.
  void SetUp() override { test::qtApp(); }
};

// Sends the event straight to the button, so the result does not depend on where the real pointer
// is. `hovering()` is up to date on return, but the colours are still fading.
void hover(PillButton& button, bool in) {
  if (in) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
  }
}

TEST_F(PillButtonTest, PrimaryLooksFollowHoverAndPress) {
  int clicks = 0;
  PillButton button("Open", PillButton::Style::primary, [&] { ++clicks; });
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  EXPECT_EQ(button.shown().background, Palette::accent());

  hover(button, true);
  EXPECT_TRUE(button.hovering());
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.shown().background == Palette::accentHover(); }));

  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(button.shown().background, Palette::accentDown());
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicks, 1);
  // The release clears the press but not the hover, so the pill returns to its hover colour and
  // not to the resting accent.
  EXPECT_EQ(button.shown().background, Palette::accentHover());

  hover(button, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.shown().background == Palette::accent(); }));
}

TEST_F(PillButtonTest, ReleaseOutsideCancelsTheClick) {
  int clicks = 0;
  PillButton button("Snooze", PillButton::Style::secondary, [&] { ++clicks; });
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(button.pressed());
  // 20 past the right edge lies outside `rect()`, so the release resets the pressed state without
  // running the action.
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(button.width() + 20, 10));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button.pressed());
}

TEST_F(PillButtonTest, OnlyPrimaryHasAPressedLook) {
  for (auto style : {PillButton::Style::secondary, PillButton::Style::ghost}) {
    for (bool hovering : {false, true}) {
      EXPECT_EQ(PillButton::colorsFor(style, hovering, true),
                PillButton::colorsFor(style, hovering, false));
    }
  }
  const auto ghost = PillButton::colorsFor(PillButton::Style::ghost, false, false);
  EXPECT_EQ(ghost.background.alpha(), 0);
  EXPECT_EQ(ghost.title, Palette::white50());
  const auto secondary = PillButton::colorsFor(PillButton::Style::secondary, true, false);
  EXPECT_EQ(secondary.borderWidth, 1);
  // QColor stores alpha as an integer, so 0.10 does not come back exactly and needs a tolerance.
  EXPECT_NEAR(secondary.background.alphaF(), 0.10, 0.005);
}

// Every look of every style, on the black the cards lie on: the title reads at 4.5:1.
TEST_F(PillButtonTest, EveryLookReadsOnTheCards) {
  for (auto style :
       {PillButton::Style::primary, PillButton::Style::secondary, PillButton::Style::ghost}) {
    for (bool hovering : {false, true}) {
      for (bool pressed : {false, true}) {
        const auto look = PillButton::colorsFor(style, hovering, pressed);
        // The fill is flattened on black first and the title on that fill, because `contrastRatio`
        // ignores alpha. A resting ghost title is white at 0.50 on black: luminance about 0.214,
        // so 0.264 / 0.05 gives about 5.3.
        const QColor fill = Palette::over(look.background, Qt::black);
        const double ratio = Palette::contrastRatio(Palette::over(look.title, fill), fill);
        EXPECT_GE(ratio, 4.5) << int(style) << " hovering " << hovering << " pressed " << pressed;
      }
    }
  }
}

TEST_F(PillButtonTest, WidthFollowsTheTitle) {
  PillButton button("Done", PillButton::Style::ghost, [] {});
  const int before = button.width();
  EXPECT_EQ(button.height(), 34);
  // Setting the same title again takes the early return in `setTitle`, so the width must not move.
  button.setTitle("Done");
  EXPECT_EQ(button.width(), before);

  const QString longer = "Send the follow-up now";
  button.setTitle(longer);
  const QFont font = TypeScale::font(TypeStep::body, QFont::DemiBold);  // the cards' type scale
  // Worked out from the type scale and a literal 36, not from `titleFont()` or
  // `kHorizontalPadding`, so a change to either shows up here.
  const int expected = int(std::ceil(QFontMetricsF(font).horizontalAdvance(longer))) + 36;
  EXPECT_EQ(button.width(), expected);
  EXPECT_GT(button.width(), before);
  EXPECT_EQ(button.title(), longer);
}

}  // namespace
}  // namespace lumo
