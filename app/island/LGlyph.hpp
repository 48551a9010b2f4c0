#pragma once
// The product's mark, the letter L, in its three states: the status item, the live-call card
// and the drawer draw it. Callers name a state by the symbol name the status item uses.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace lumo {

enum class LGlyphState { plain, attention, blinded };

// A mark ready to draw at any size. Like a menu-bar template image it is drawn in one ink
// (black unless asked otherwise) so the tray can tint it for its own background.
struct LGlyphImage {
  static constexpr QSizeF kSize{14.72, 16.0};

  LGlyphState state = LGlyphState::plain;
  QString accessibilityDescription;
  bool isTemplate = true;
  QSizeF size = kSize;

  // The mark at `pixels` (image size in device pixels), inked with `ink`.
  QImage render(QSize pixels, const QColor& ink = Qt::black) const;
  // An icon that draws the mark on demand at whatever size it is asked for.
  QIcon icon(const QColor& ink = Qt::black) const;
};

namespace LGlyph {

// "eye" → plain, "eye.trianglebadge.exclamationmark" → attention, "eye.slash" → blinded;
// any other name has no mark.
std::optional<LGlyphState> stateForSymbolName(const QString& symbolName);
std::optional<LGlyphImage> image(const QString& symbolName,
                                 const QString& accessibilityDescription);

// Draws the mark centred in `box` (a 60-unit design square scaled to 96 % of the shorter
// side). False, drawing nothing, when the painter is not painting.
bool render(QPainter* painter, const QRectF& box, LGlyphState state, const QColor& ink = Qt::black);

}  // namespace LGlyph

}  // namespace lumo
