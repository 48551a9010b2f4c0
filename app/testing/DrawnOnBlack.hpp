#pragma once
// A widget drawn alone on black, the card's ground: what pixel-for-pixel comparisons of a
// painted widget against the path it replaced look at.
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace lumo::test {

inline QImage drawnOnBlack(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  w.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace lumo::test
