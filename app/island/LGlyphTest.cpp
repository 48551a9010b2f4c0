/*
 * Checks the mark by its names, its flags and the alpha of chosen pixels. `inkAt` repeats the
 * placement arithmetic of `LGlyph::render` for a 120-pixel square, so a change to the design box
 * or fill there has to be matched here, and the images it samples must be 120 x 120.
 */
#include "app/island/LGlyph.hpp"

#include <gtest/gtest.h>
#include <QPainter>

#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// Alpha of the design-box point (x, y), y counted upwards, in a 120-pixel rendering.
int inkAt(const QImage& image, double x, double y) {
  // The scale is 1.92 and the margin 2.4: design point (46, 46) lands on pixel (90, 29), near the
  // top because image rows count downwards.
  const double s = 120.0 / 60 * 0.96;
  const double margin = (120 - 60 * s) / 2;
  return qAlpha(image.pixel(int(margin + x * s), int(120 - margin - y * s)));
}

TEST(LGlyph, SymbolNamesPickTheState) {
  test::qtApp();
  struct Case {
    QString name;
    std::optional<LGlyphState> state;
  };
  const std::vector<Case> cases = {
      {"eye", LGlyphState::plain},
      {"eye.trianglebadge.exclamationmark", LGlyphState::attention},
      {"eye.slash", LGlyphState::blinded},
      {"checkmark", std::nullopt},
      {"", std::nullopt},
      {"Eye", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto image = LGlyph::image(c.name, "Lumo");
    EXPECT_EQ(image.has_value(), c.state.has_value()) << c.name.toStdString();
    if (image) {
      EXPECT_EQ(image->state, *c.state) << c.name.toStdString();
    }
  }
}

TEST(LGlyph, BlindedIsATemplateWithTheSlash) {
  test::qtApp();
  const auto blinded = LGlyph::image("eye.slash", "Lumo is blind");
  ASSERT_TRUE(blinded);
  EXPECT_TRUE(blinded->isTemplate);
  EXPECT_EQ(blinded->size, QSizeF(14.72, 16));
  EXPECT_EQ(blinded->accessibilityDescription, "Lumo is blind");
  EXPECT_TRUE(blinded->icon().isMask());

  const QImage slashed = blinded->render(QSize(120, 120));
  const QImage plain = LGlyph::image("eye", "")->render(QSize(120, 120));
  const QImage dotted = LGlyph::image("eye.trianglebadge.exclamationmark", "")->render({120, 120});
  // The slash crosses the empty middle; the dot fills the upper right; the stem is in all.
  EXPECT_GT(inkAt(slashed, 30, 30), 200);
  // The plain letter leaves this point empty: its stem's ink ends at x = 20.5 and its foot's at y
  // = 13.5.
  EXPECT_EQ(inkAt(plain, 30, 30), 0);
  // (46, 46) is the dot's centre. The slash passes through it too, so only the plain mark is
  // expected to be empty there.
  EXPECT_GT(inkAt(dotted, 46, 46), 200);
  EXPECT_EQ(inkAt(plain, 46, 46), 0);
  for (const QImage* image : {&slashed, &plain, &dotted}) EXPECT_GT(inkAt(*image, 16, 30), 200);
}

TEST(LGlyph, DrawsNothingWithoutAPaintingContext) {
  test::qtApp();
  // A painter with no device is inactive, which exercises the second half of the guard apart from
  // the null check.
  QPainter idle;
  EXPECT_FALSE(LGlyph::render(nullptr, QRectF(0, 0, 16, 16), LGlyphState::plain));
  EXPECT_FALSE(LGlyph::render(&idle, QRectF(0, 0, 16, 16), LGlyphState::plain));
}

}  // namespace
}  // namespace lumo
