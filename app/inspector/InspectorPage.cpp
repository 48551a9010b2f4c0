/*
 * Hands out ready-styled widgets that take their fonts and colours from InspectorPalette. They go
 * under the parent passed in, so Qt's parent tree deletes them, while placing them in a layout is
 * left to the caller.
 */
#include "app/inspector/InspectorPage.hpp"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/inspector/InspectorPalette.hpp"

namespace lumo::InspectorPage {

QVBoxLayout* pageStack(QWidget* page) {
  // Without autofill a child widget does not paint its Window colour, and the parent's ground
  // would show through.
  page->setAutoFillBackground(true);
  QPalette p = page->palette();
  p.setColor(QPalette::Window, InspectorPalette::bg());
  page->setPalette(p);
  auto* stack = new QVBoxLayout(page);
  stack->setContentsMargins(16, 14, 16, 14);
  stack->setSpacing(10);
  return stack;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setFont(font);
  l->setMinimumWidth(40);
  // Ignored keeps the text's width out of the layout's sums: a long name takes the room there is,
  // down to 40, and cannot widen the page.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setColor(l, color);
  return l;
}

QLabel* emptyLabel(const QString& text, QWidget* parent) {
  auto* l = label(text, InspectorPalette::compact(), InspectorPalette::tertiary(), parent);
  l->setObjectName(QStringLiteral("emptyLabel"));
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  // Starts hidden; the page shows it once it has nothing to list.
  l->hide();
  return l;
}

QPushButton* button(const QString& title, QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setFont(InspectorPalette::compact());
  b->setMinimumHeight(28);
  // In a dialog an auto-default button can be pressed by Enter from another field.
  b->setAutoDefault(false);
  return b;
}

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette p = line->palette();
  p.setColor(QPalette::Window, InspectorPalette::hairline());
  line->setPalette(p);
  return line;
}

void setColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  widget->setPalette(p);
}

}  // namespace lumo::InspectorPage
