/*
 * Hands out the shared colours as references to function-local statics, and gives the two steps of
 * a contrast check. `over` flattens a translucent colour onto its ground, then `contrastRatio`
 * compares two opaque colours. The order matters: the ratio reads red, green and blue and ignores
 * alpha, so white at 0.10 would count as full white if it were not flattened first.
 */
#include "app/island/Palette.hpp"

#include <algorithm>
#include <cmath>

namespace lumo::Palette {

QColor white(double alpha) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, float(alpha)); }

namespace {
// Each channel is made linear before weighting. The weights add up to 1, so black gives 0 and
// white gives 1.
double luminance(const QColor& c) {
  const auto channel = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  // The lighter colour goes on top, so argument order makes no difference. White on black gives
  // 1.05 / 0.05 = 21.
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& ground) {
  // White at 0.10 on black gives 1 * 0.10 + 0 * 0.90 = 0.10 per channel, and the result is opaque.
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
                          float(top.greenF() * a + ground.greenF() * (1 - a)),
                          float(top.blueF() * a + ground.blueF() * (1 - a)));
}

const QColor& accent() {
  // White text on it, and it as text on black, both reach 4.5:1.
  static const QColor c = QColor::fromRgbF(0.47f, 0.345f, 0.98f);
  return c;
}
const QColor& accentHover() {
  // Deeper than the accent, not lighter: white text on a lighter one fell to 3.7:1.
  static const QColor c = QColor::fromRgbF(0.44f, 0.31f, 0.94f);
  return c;
}
const QColor& accentDown() {
  static const QColor c = QColor::fromRgbF(0.42f, 0.30f, 0.90f);
  return c;
}
const QColor& focusRing() { return accent(); }
const QColor& accentText() {
  // 5:1 on the transcript's grey with its highlight laid over it.
  static const QColor c = QColor::fromRgbF(0.62f, 0.53f, 1.0f);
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
