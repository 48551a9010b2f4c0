#pragma once
// The one type scale of the cards, their buttons, the toasts, the notices and the styled
// lines. Sizes are given in layout pixels, like the cards' fixed widths; Qt's points are a
// third larger at the desktop's 96 dpi, so every size is turned into points here and
// nowhere else.
#include <QFont>

namespace lumo::TypeScale {

// Qt's point size for a size in layout pixels.
double points(double size);
// The application font at a size in layout pixels.
QFont font(double size, QFont::Weight weight = QFont::Normal, bool italic = false);

}  // namespace lumo::TypeScale
