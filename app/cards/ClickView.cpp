#include "app/cards/ClickView.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/cards/CardLabels.hpp"
#include "app/island/Palette.hpp"

namespace lumo {

ClickView::ClickView(std::function<void()> onClick, QWidget* parent)
    : QAbstractButton(parent), onClick_(std::move(onClick)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // The accessibility press arrives as a click.
  // The mouse acts on the press below; the accessibility press arrives as click().
  connect(this, &QAbstractButton::clicked, this, [this] { press(); });
}

ClickView* ClickView::withText(const QString& text, const QFont& font, const QColor& color,
                               QSize size, std::function<void()> onClick, QWidget* parent) {
  auto* button = new ClickView(std::move(onClick), parent);
  QLabel* label = plainLabel(text, font, color, button);
  label->setAlignment(Qt::AlignCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  button->label_ = label;
  if (size.isValid()) {
    button->setFixedSize(size);
  } else {
    button->setFixedSize(label->sizeHint());
  }
  label->setGeometry(button->rect());
  button->setAccessibleName(text);
  return button;
}

// A button of a fixed size is that size: a layout asks both hints of every item, and
// measuring the label's text for them would lay it out three times over for nothing.
QSize ClickView::sizeHint() const {
  if (minimumSize() == maximumSize()) return minimumSize();
  return label_ ? label_->sizeHint() : QAbstractButton::sizeHint();
}

QSize ClickView::minimumSizeHint() const {
  if (minimumSize() == maximumSize()) return minimumSize();
  return label_ ? label_->minimumSizeHint() : QAbstractButton::minimumSizeHint();
}

void ClickView::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  if (label_) label_->setGeometry(rect());
}

void ClickView::press() {
  if (onClick_) {
    const auto action = onClick_;  // the action may delete this button
    action();
  }
}

void ClickView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  press();
}

void ClickView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ClickView::takeKeyboardFocus() { setFocusPolicy(Qt::TabFocus); }

void ClickView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Once per press: a held key repeats nothing.
    event->accept();
    if (!event->isAutoRepeat()) press();
    return;
  }
  // Every other key goes on to the card's own keys.
  event->ignore();
}

void ClickView::keyReleaseEvent(QKeyEvent* event) {
  // QAbstractButton would click again on the Space's release.
  event->ignore();
}

void ClickView::focusInEvent(QFocusEvent* event) {
  update();
  QAbstractButton::focusInEvent(event);
}

void ClickView::focusOutEvent(QFocusEvent* event) {
  update();
  QAbstractButton::focusOutEvent(event);
}

void ClickView::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  // The keyboard's place: a rounded ring inside the button's edge, in the accent.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = std::min(ring.height(), ring.width()) / 2;
  QPainterPath path;
  path.addRoundedRect(ring, radius, radius);
  painter.setPen(QPen(Palette::accent(), 2));
  painter.drawPath(path);
}

}  // namespace lumo
