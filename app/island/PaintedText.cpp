#include "app/island/PaintedText.hpp"

#include <QLabel>

namespace lumo {

void keepFullTextReachable(QWidget& widget, const QString& full, const QString& shown) {
  widget.setProperty("fullText", full);
  widget.setAccessibleName(full);
  widget.setToolTip(shown == full ? QString() : full);
}

void setElidedText(QLabel& label, const QString& full, int width, Qt::TextElideMode mode) {
  const QString shown = label.fontMetrics().elidedText(full, mode, width);
  label.setText(shown);
  keepFullTextReachable(label, full, shown);
}

}  // namespace lumo
