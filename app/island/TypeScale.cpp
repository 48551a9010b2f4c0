#include "app/island/TypeScale.hpp"

#include <QApplication>

namespace lumo::TypeScale {

double points(double size) { return size * 72.0 / 96.0; }

QFont font(double size, QFont::Weight weight, bool italic) {
  QFont f = QApplication::font();
  f.setPointSizeF(points(size));
  f.setWeight(weight);
  f.setItalic(italic);
  return f;
}

}  // namespace lumo::TypeScale
