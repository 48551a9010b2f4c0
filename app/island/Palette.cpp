#include "app/island/Palette.hpp"

namespace lumo::Palette {

QColor white(double alpha) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, float(alpha)); }

const QColor& accent() {
  // White text on it, and it as text on black, both reach 4.5:1.
  static const QColor c = QColor::fromRgbF(0.47f, 0.345f, 0.98f);
  return c;
}
const QColor& accentHover() {
  static const QColor c = QColor::fromRgbF(0.545f, 0.424f, 1.0f);
  return c;
}
const QColor& accentDown() {
  static const QColor c = QColor::fromRgbF(0.42f, 0.30f, 0.90f);
  return c;
}
const QColor& amber() {
  static const QColor c = QColor::fromRgbF(0.95f, 0.50f, 0.42f);
  return c;
}
const QColor& green() {
  static const QColor c = QColor::fromRgbF(0.40f, 0.85f, 0.55f);
  return c;
}
const QColor& red() {
  static const QColor c = QColor::fromRgbF(0.90f, 0.36f, 0.36f);
  return c;
}
const QColor& white96() {
  static const QColor c = white(0.96);
  return c;
}
const QColor& white82() {
  static const QColor c = white(0.82);
  return c;
}
const QColor& white62() {
  static const QColor c = white(0.62);
  return c;
}
const QColor& white56() {
  static const QColor c = white(0.56);
  return c;
}
const QColor& white50() {
  static const QColor c = white(0.50);
  return c;
}

}  // namespace lumo::Palette
