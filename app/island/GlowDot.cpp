/*
 * Paints a filled dot over a radial halo that fades to transparent, in a square widget whose size
 * is fixed at construction.
 */
#include "app/island/GlowDot.hpp"

#include <cmath>

#include <QPainter>
#include <QRadialGradient>

namespace lumo {

GlowDot::GlowDot(double diameter, QColor color, double glow, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(color), glow_(glow) {
  // The glow spills past the dot, as an unclipped shadow would.
  const int side = static_cast<int>(std::ceil(diameter_ + 2 * glow_));
  // Diameter 8 with glow 3 needs 8 + 2 * 3 = 14 pixels a side; a fractional sum rounds up.
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize GlowDot::sizeHint() const { return size(); }

void GlowDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = rect().center() + QPointF(0.5, 0.5);
  if (glow_ > 0) {
    QRadialGradient halo(c, diameter_ / 2 + glow_);
    QColor inner = color_;
    inner.setAlphaF(0.85 * color_.alphaF());
    QColor outer = color_;
    outer.setAlphaF(0);
    // Stops are fractions of the halo's radius: diameter 8 and glow 3 put this one at 4 / 7, the
    // dot's rim, so the fade starts where the dot ends.
    halo.setColorAt(diameter_ / 2 / (diameter_ / 2 + glow_), inner);
    halo.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, diameter_ / 2 + glow_, diameter_ / 2 + glow_);
  }
  p.setBrush(color_);
  p.drawEllipse(c, diameter_ / 2, diameter_ / 2);
}

}  // namespace lumo
