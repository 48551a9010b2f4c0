#pragma once
// The building blocks the three pages share: the padded page stack, plain labels, the
// empty-state text, the buttons and the hairline separator.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class QFrame;

namespace lumo::InspectorPage {

// A vertical stack on `page` (dark background), 10 apart, inset 14/16/14/16.
QVBoxLayout* pageStack(QWidget* page);
// One line of plain text (never markup), cut with an ellipsis by the layout.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
QLabel* emptyLabel(const QString& text, QWidget* parent);
QPushButton* button(const QString& title, QWidget* parent);
QFrame* separator(QWidget* parent);
void setColor(QWidget* widget, const QColor& color);

}  // namespace lumo::InspectorPage
