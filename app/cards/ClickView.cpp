#include "app/cards/ClickView.hpp"

#include <QLabel>
#include <QMouseEvent>

#include "app/cards/CardLabels.hpp"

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

}  // namespace lumo
