#pragma once
// The one type scale of every surface: the cards, their buttons, the toasts, the drawer,
// the inspector and the ceremony. Sizes are layout pixels, like the cards' fixed widths;
// Qt's points are a third larger at the desktop's 96 dpi, so every size is turned into
// points here and nowhere else.
#include <QFont>

namespace lumo {

// caption 10 (small capitals, chips, badges), meta 11.5 (dates, notes, small controls),
// body 13 (row text, buttons, fields), title 15.5 (card headlines), display 20 (the
// ceremony's titles).
enum class TypeStep { caption, meta, body, title, display };

namespace TypeScale {

double size(TypeStep step);
// The step a size in layout pixels falls on: for sizes that kit values carry.
TypeStep nearest(double size);
// Qt's point size for a size in layout pixels.
double points(double size);
// The application font on a step.
QFont font(TypeStep step, QFont::Weight weight = QFont::Normal, bool italic = false);
// The application font at a size derived from a step (small capitals' letters).
QFont fontAt(double size, QFont::Weight weight = QFont::Normal, bool italic = false);

}  // namespace TypeScale
}  // namespace lumo
