#pragma once
// The colours every card and island surface shares. Each is made once, on first use.
#include <QColor>

namespace lumo::Palette {

const QColor& accent();
const QColor& accentHover();  // primary button only
const QColor& accentDown();   // primary button only
// The accent as text on a ground lighter than black (the transcript's grey, a highlight).
const QColor& accentText();
const QColor& amber();
const QColor& green();
const QColor& red();
const QColor& white96();
const QColor& white82();
const QColor& white62();
const QColor& white56();
const QColor& white50();  // the faintest grey for text: 5.3:1 on black
// The ring around the control the keyboard is on: 3:1 or more against black, the cards'
// ground, and against the tinted grounds of their buttons (white on the accent fill).
const QColor& focusRing();

// White at the given alpha, for the one-off tints of buttons and borders.
QColor white(double alpha);

// The contrast ratio of two opaque colours, 1 to 21 (relative luminance, sRGB).
double contrastRatio(const QColor& a, const QColor& b);
// `top` laid over an opaque `ground` at top's alpha.
QColor over(const QColor& top, const QColor& ground);

}  // namespace lumo::Palette
