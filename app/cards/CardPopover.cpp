#include "app/cards/CardPopover.hpp"

#include <QPainter>

#include "app/island/Palette.hpp"

namespace lumo {

CardPopover::CardPopover() : QWidget(nullptr, Qt::Popup) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
}

void CardPopover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Palette::white(0.1), 1));
  p.setBrush(QColor(28, 28, 30, 245));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace lumo
