#include "app/inspector/InspectorFocusRing.hpp"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/island/Palette.hpp"

namespace lumo {

namespace {
constexpr int kOutset = 3;  // the ring stands clear of the control's own edge
constexpr double kWidth = 2;
}  // namespace

InspectorFocusRing::InspectorFocusRing(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("focusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setProperty("overlays", true);  // over the control it rings, on purpose
  setFocusPolicy(Qt::NoFocus);
  hide();
  window->installEventFilter(this);  // a window relaid out moves the control inside it
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void InspectorFocusRing::follow(QWidget* now) {
  if (target_) target_->removeEventFilter(this);
  target_ = (now && now != this && parentWidget()->isAncestorOf(now)) ? now : nullptr;
  if (!target_) {
    hide();
    return;
  }
  // The text field inside a control that stands for it is ringed as that control.
  if (QWidget* outer = target_->parentWidget(); outer && outer->focusProxy() == target_)
    target_ = outer;
  target_->installEventFilter(this);
  place();
}

bool InspectorFocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_ || (watched == parentWidget() && event->type() == QEvent::Resize)) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        place();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void InspectorFocusRing::place() {
  if (!target_ || !target_->isVisible()) {
    hide();
    return;
  }
  const QRect box(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
  // Within the window: a control at its edge gets its ring drawn just inside.
  setGeometry(box.adjusted(-kOutset, -kOutset, kOutset, kOutset) & parentWidget()->rect());
  show();
  raise();
  update();
}

void InspectorFocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath ring;
  const double inset = kWidth / 2;
  ring.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
  painter.setPen(QPen(Palette::focusRing(), kWidth));
  painter.drawPath(ring);
}

}  // namespace lumo
