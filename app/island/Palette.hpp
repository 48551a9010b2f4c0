#pragma once
// The colours every card and island surface shares. Each is made once, on first use.
#include <QColor>

namespace lumo::Palette {

const QColor& accent();
const QColor& accentHover();  // primary button only
const QColor& accentDown();   // primary button only
const QColor& amber();
const QColor& green();
const QColor& red();
const QColor& white96();
const QColor& white82();
const QColor& white50();
const QColor& white42();
const QColor& white36();
const QColor& white28();

// White at the given alpha, for the one-off tints of buttons and borders.
QColor white(double alpha);

}  // namespace lumo::Palette
