/*
 * Paints a black rounded shape over the whole widget, rebuilding the outline from the current size
 * and the two stored radii at each paint.
 */
#include "app/island/NotchShapeView.hpp"

#include <algorithm>

#include <QPainter>

namespace lumo {

NotchShapeView::NotchShapeView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setProperty("overlays", true);  // the ground every layer of its panel is drawn on
}

void NotchShapeView::setRadii(double top, double bottom) {
  // Unchanged radii cost no repaint. They are stored unclamped, so a larger size later gets the
  // full radius.
  if (top == top_ && bottom == bottom_) return;
  top_ = top;
  bottom_ = bottom;
  update();
}

QPainterPath NotchShapeView::path(const QRectF& b, double top, double bottom) {
  QPainterPath p;
  if (!(b.width() > 0) || !(b.height() > 0)) return p;
  // Caps each radius at half the shorter side: at 100 by 20, a radius of 13 becomes 10.
  const double half = std::min(b.width(), b.height()) / 2;
  const double rt = std::clamp(top, 0.0, half);
  const double rb = std::clamp(bottom, 0.0, half);
  p.moveTo(b.left() + rt, b.top());
  p.lineTo(b.right() - rt, b.top());
  // Qt measures angles counter-clockwise, so each sweep of -90 keeps the outline clockwise. With
  // radius 0 the arc adds nothing and the corner stays square.
  p.arcTo(b.right() - 2 * rt, b.top(), 2 * rt, 2 * rt, 90, -90);
  p.lineTo(b.right(), b.bottom() - rb);
  p.arcTo(b.right() - 2 * rb, b.bottom() - 2 * rb, 2 * rb, 2 * rb, 0, -90);
  p.lineTo(b.left() + rb, b.bottom());
  p.arcTo(b.left(), b.bottom() - 2 * rb, 2 * rb, 2 * rb, 270, -90);
  p.lineTo(b.left(), b.top() + rt);
  p.arcTo(b.left(), b.top(), 2 * rt, 2 * rt, 180, -90);
  p.closeSubpath();
  return p;
}

void NotchShapeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path(), Qt::black);
}

}  // namespace lumo
