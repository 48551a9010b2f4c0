#include "app/cards/CardPopover.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "app/island/NotchPanel.hpp"
#include "app/island/Palette.hpp"
#include "app/platform/session/DesktopSession.hpp"

namespace lumo {

namespace {
constexpr double kRadius = 10;
}  // namespace

CardPopover::CardPopover()
    : QWidget(nullptr, Qt::Popup),
      masked_(!DesktopSession::detect().isWayland() && !compositorRunning()) {
  setAttribute(Qt::WA_DeleteOnClose);
  if (!masked_) setAttribute(Qt::WA_TranslucentBackground);
}

void CardPopover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Palette::white(0.1), 1));
  // Opaque: with a compositor the window is clear only around the rounding, and any alpha
  // here lets the windows behind show through the popover.
  p.setBrush(QColor(28, 28, 30));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void CardPopover::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!masked_) return;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}  // namespace lumo
