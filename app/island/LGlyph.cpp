/*
 * Maps a symbol name to a state and draws the letter for that state as vector strokes. `image`
 * pairs the state with its description; from there a caller takes either pixels or an icon whose
 * engine paints on request. Both routes end in `LGlyph::render`, so the geometry is kept in one
 * place.
 */
#include "app/island/LGlyph.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace lumo {

namespace {

constexpr double kDesignBox = 60;
constexpr double kFill = 0.96;
constexpr double kStroke = 9;
constexpr double kSlashStroke = 7;

// Draws the mark for as long as the icon lives, at each size the tray asks for.
class LGlyphIconEngine : public QIconEngine {
 public:
  LGlyphIconEngine(LGlyphState state, QColor ink) : state_(state), ink_(std::move(ink)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    LGlyph::render(painter, rect, state_, ink_);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  // QIcon clones its engine when a shared icon is modified, so the copy has to carry both the
  // state and the ink.
  QIconEngine* clone() const override { return new LGlyphIconEngine(state_, ink_); }
  QString key() const override { return QStringLiteral("lumo.lglyph"); }

 private:
  LGlyphState state_;
  QColor ink_;
};

}  // namespace

// The match is exact and case-sensitive: "Eye" and an empty name give no state.
std::optional<LGlyphState> LGlyph::stateForSymbolName(const QString& symbolName) {
  if (symbolName == QLatin1String("eye")) return LGlyphState::plain;
  if (symbolName == QLatin1String("eye.trianglebadge.exclamationmark")) {
    return LGlyphState::attention;
  }
  if (symbolName == QLatin1String("eye.slash")) return LGlyphState::blinded;
  return std::nullopt;
}

std::optional<LGlyphImage> LGlyph::image(const QString& symbolName,
                                         const QString& accessibilityDescription) {
  const auto state = stateForSymbolName(symbolName);
  if (!state) return std::nullopt;
  LGlyphImage image;
  image.state = *state;
  image.accessibilityDescription = accessibilityDescription;
  return image;
}

bool LGlyph::render(QPainter* painter, const QRectF& box, LGlyphState state, const QColor& ink) {
  // Returning before save() keeps save and restore paired.
  if (!painter || !painter->isActive()) return false;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The tighter side decides: a 120 x 60 box gives min(2, 1) * 0.96 = 0.96, so the square measures
  // 57.6 and is inset 31.2 at the sides and 1.2 at top and bottom.
  const double s = std::min(box.width() / kDesignBox, box.height() / kDesignBox) * kFill;
  // Design units run upwards from the bottom left, so the dot sits at the upper right.
  painter->translate(box.left() + (box.width() - kDesignBox * s) / 2,
                     box.bottom() - (box.height() - kDesignBox * s) / 2);
  // Scaling follows the translation, whose offsets are in the box's own units; the negative y then
  // flips the axis about the square's bottom left corner.
  painter->scale(s, -s);

  QPen pen(ink, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // The stem stops short of the top right corner, where the attention dot goes.
  QPainterPath letter;
  letter.moveTo(16, 52);
  letter.lineTo(16, 9);
  letter.lineTo(44, 9);
  painter->drawPath(letter);

  if (state == LGlyphState::attention) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawEllipse(QRectF(38, 38, 16, 16));
  } else if (state == LGlyphState::blinded) {
    // The painter keeps its own copy of the pen, so the thinner width takes effect only when the
    // pen is set again.
    pen.setWidthF(kSlashStroke);
    painter->setPen(pen);
    painter->drawLine(QPointF(4, 4), QPointF(56, 56));
  }
  painter->restore();
  return true;
}

// With empty `pixels` the image is null and the painter cannot begin on it, so nothing is drawn
// and the null image is returned.
QImage LGlyphImage::render(QSize pixels, const QColor& ink) const {
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  LGlyph::render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)), state, ink);
  return image;
}

QIcon LGlyphImage::icon(const QColor& ink) const {
  QIcon icon(new LGlyphIconEngine(state, ink));
  icon.setIsMask(isTemplate);
  return icon;
}

}  // namespace lumo
