#include "app/cards/CardPopover.hpp"

#include <gtest/gtest.h>
#include <QTest>
#include <cstdlib>

#include "app/island/NotchPanel.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// On a bare X11 window manager nothing blends a window's clear corners with the desktop:
// the popover cuts them with a mask instead of showing black squares around its rounding.
TEST(CardPopover, WithoutACompositorItsCornersAreCut) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  if (compositorRunning()) GTEST_SKIP() << "a compositor blends the corners";
  auto* popover = new CardPopover;
  popover->resize(200, 100);
  popover->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
  const QRegion shape = popover->mask();
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  EXPECT_FALSE(shape.contains(QPoint(199, 99)));
  EXPECT_TRUE(shape.contains(QPoint(100, 50)));
  EXPECT_TRUE(shape.contains(QPoint(100, 0)));
  popover->close();
}

// Panels are opaque: under a compositor the popover's window is clear around its rounding
// only, so its own material must hide whatever lies behind it.
TEST(CardPopover, ItsMaterialIsOpaque) {
  test::qtApp();
  CardPopover popover;
  popover.setAttribute(Qt::WA_TranslucentBackground);
  popover.resize(200, 100);
  const QImage image = popover.grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the rounding's corner is painted";
}

}  // namespace
}  // namespace lumo
