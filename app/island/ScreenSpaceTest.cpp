#include "app/island/ScreenSpace.hpp"

#include <gtest/gtest.h>

#include <QScreen>

#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// A window made for a laptop on whatever screen the session has: it keeps its size where there
// is room, gives up only what is missing, and its frame (a title bar above, a border round the
// rest) stays inside the available area.
TEST(ScreenSpace, AFramedWindowFitsItsScreenWithItsFrame) {
  test::qtApp();
  const QScreen* screen = ScreenSpace::mainScreen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  const QSize room = area.size() - QSize(2 * ScreenSpace::frameBorderRoom,
                                         ScreenSpace::titleBarRoom + ScreenSpace::frameBorderRoom);
  const QSize cases[] = {
      {460, 320},                             // room enough
      {464, area.height() + 140},             // the week window on a short screen
      {area.width() * 2, 520},                // too wide
      {area.width() + 1, area.height() + 1},  // both, by a point
      {room.width(), room.height()},          // exactly the room
  };
  for (const QSize wanted : cases) {
    const QRect place = ScreenSpace::framedWindowPlace(wanted, screen);
    EXPECT_EQ(place.size(), wanted.boundedTo(room)) << wanted.width() << "x" << wanted.height();
    const QRect frame = place.adjusted(-ScreenSpace::frameBorderRoom, -ScreenSpace::titleBarRoom,
                                       ScreenSpace::frameBorderRoom, ScreenSpace::frameBorderRoom);
    EXPECT_TRUE(area.contains(frame)) << wanted.width() << "x" << wanted.height();
  }
}

}  // namespace
}  // namespace lumo
