#include "kit/sight/ReadArea.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// A shot whose pixels tell where they came from: 1 + column + 10 × row, never 255.
GrayImage numbered(int width, int height) {
  GrayImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(std::uint8_t(1 + x + 10 * y));
  return image;
}

TEST(ReadArea, KeepsOnlyTheWindowsPixels) {
  const GrayImage shot = numbered(12, 8);
  struct Case {
    const char* name;
    ScreenBox area;
    std::optional<ScreenBox> window;
    std::optional<std::pair<int, int>> size;  // none: nothing may be read
    std::uint8_t topLeft = 0;
  };
  const Case cases[] = {
      {"place unknown", {0, 0, 12, 8}, std::nullopt, std::nullopt},
      {"inside", {0, 0, 12, 8}, ScreenBox{2, 3, 4, 2}, std::pair{4, 2}, 1 + 2 + 30},
      {"shot of a layout offset", {100, 50, 12, 8}, ScreenBox{101, 51, 3, 3}, std::pair{3, 3}, 12},
      {"over the edge is clipped", {0, 0, 12, 8}, ScreenBox{-5, 6, 9, 9}, std::pair{4, 2}, 61},
      {"beside the shot", {0, 0, 12, 8}, ScreenBox{20, 0, 5, 5}, std::nullopt},
      {"one pixel inside", {0, 0, 12, 8}, ScreenBox{11, 0, 5, 5}, std::nullopt},
      {"empty", {0, 0, 12, 8}, ScreenBox{2, 2, 0, 0}, std::nullopt},
      // The layout at half the shot's pixels (a doubled output): each side doubles.
      {"scaled", {0, 0, 6, 4}, ScreenBox{1, 1, 2, 1}, std::pair{4, 2}, 1 + 2 + 20},
  };
  for (const auto& c : cases) {
    const auto cut = ReadArea::cut(shot, c.area, c.window, {});
    ASSERT_EQ(cut.has_value(), c.size.has_value()) << c.name;
    if (!cut) continue;
    EXPECT_EQ(std::pair(cut->width, cut->height), *c.size) << c.name;
    EXPECT_EQ(cut->pixels.size(), std::size_t(cut->width * cut->height)) << c.name;
    EXPECT_EQ(cut->at(0, 0), c.topLeft) << c.name;
  }
}

TEST(ReadArea, CoversArePaintedOverAndNeverRead) {
  const GrayImage shot = numbered(12, 8);
  // A cover over the window's top-right corner and one beside it that touches nothing.
  const auto cut =
      ReadArea::cut(shot, {0, 0, 12, 8}, ScreenBox{0, 0, 8, 6}, {{6, -2, 10, 4}, {9, 0, 3, 8}});
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->width, 8);
  for (int y = 0; y < cut->height; ++y)
    for (int x = 0; x < cut->width; ++x)
      EXPECT_EQ(cut->at(x, y), x >= 6 && y < 2 ? 255 : 1 + x + 10 * y) << x << "," << y;

  // At a fractional scale a cover's edge takes the whole pixel it touches.
  const auto scaled =
      ReadArea::cut(numbered(9, 9), {0, 0, 6, 6}, ScreenBox{0, 0, 6, 6}, {{0, 0, 1, 1}});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->at(1, 1), 255);
  EXPECT_EQ(scaled->at(2, 2), 1 + 2 + 20);

  // Nothing of the window left: no read at all.
  EXPECT_FALSE(
      ReadArea::cut(shot, {0, 0, 12, 8}, ScreenBox{2, 2, 4, 4}, {{2, 2, 2, 4}, {4, 0, 9, 9}}));
}

TEST(OwnSurfaces, AShotIsReadOnlyWhenTheSurfacesHeldStill) {
  OwnSurfaces surfaces;
  const auto before = surfaces.snapshot();
  EXPECT_EQ(OwnSurfaces::steady(before, surfaces.snapshot()), std::vector<ScreenBox>{});

  // A notice shown during the shot: its pixels may be in it, where no cover was known.
  surfaces.set({{10, 10, 300, 80}}, false);
  EXPECT_EQ(OwnSurfaces::steady(before, surfaces.snapshot()), std::nullopt);

  // Shown before and after: masked by its place.
  const auto shown = surfaces.snapshot();
  surfaces.set({{10, 10, 300, 80}}, false);  // the same place again changes nothing
  EXPECT_EQ(OwnSurfaces::steady(shown, surfaces.snapshot()),
            (std::vector<ScreenBox>{{10, 10, 300, 80}}));

  // One whose place is not known keeps every read off the screen while it shows.
  surfaces.set({}, true);
  const auto unplaced = surfaces.snapshot();
  EXPECT_EQ(OwnSurfaces::steady(unplaced, surfaces.snapshot()), std::nullopt);
}

}  // namespace
}  // namespace lumo
