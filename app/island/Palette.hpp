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
const QColor& white62();
const QColor& white56();
const QColor& white50();  // the faintest grey for text: 5.3:1 on black

// White at the given alpha, for the one-off tints of buttons and borders.
QColor white(double alpha);

}  // namespace lumo::Palette
