/*
 * Turns a type step or a pixel size into a copy of the application font, with both font functions
 * passing through the one pixel-to-point conversion.
 */
#include "app/island/TypeScale.hpp"

#include <QApplication>

namespace lumo::TypeScale {

double size(TypeStep step) {
  switch (step) {
    case TypeStep::caption:
      return 10;
    case TypeStep::meta:
      return 11.5;
    case TypeStep::body:
      return 13;
    case TypeStep::title:
      return 15.5;
    case TypeStep::display:
      return 20;
  }
  return 13;
}

// Upper bounds are inclusive: 14 is still body, 14.5 is title, and anything above 17 is display.
TypeStep nearest(double px) {
  if (px <= 10.5) return TypeStep::caption;
  if (px <= 12) return TypeStep::meta;
  if (px <= 14) return TypeStep::body;
  if (px <= 17) return TypeStep::title;
  return TypeStep::display;
}

// 72 points to 96 pixels: 13 px gives 9.75 pt.
double points(double px) { return px * 72.0 / 96.0; }

QFont fontAt(double px, QFont::Weight weight, bool italic) {
  QFont f = QApplication::font();
  f.setPointSizeF(points(px));
  f.setWeight(weight);
  f.setItalic(italic);
  return f;
}

QFont font(TypeStep step, QFont::Weight weight, bool italic) {
  return fontAt(size(step), weight, italic);
}

}  // namespace lumo::TypeScale
