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

}  // namespace
}  // namespace lumo
