#pragma once
// The layout faults a person would see on the windows that are up: a child cut off by its
// parent (or by a scroll area that cannot scroll that way), a label or painted text that
// does not fit, text cut with "…" whose whole is kept nowhere, text in a widget of no size,
// rows of one list in different patterns, sibling widgets drawn over each other, an overlay that
// takes a control's clicks, a scroll bar with nothing to scroll, a window off its screen, and the
// warnings Qt prints when painting goes wrong.
//
// A widget that paints its own text is read through PaintedText; one that wraps, caps its
// lines or elides also says what it drew (its widest line, lines it left out), and a line
// wider than the widget or lines left out with no "…" are cuts a person cannot see. A word
// too long for a word-wrapped label's line runs out of its box, and a one-line cut inside a
// word after the first ("— integ…") reads as a word of its own: both are faults too. A top-level
// widget rendered offscreen without being shown takes part when it carries the dynamic property
// "previewSurface" (true). Widgets take part through more:
//   "fullText" (QString): the whole text of a widget that elides it by design; the shown
//     part must still keep the first word whole, and once cut, the whole must be the
//     widget's (or its control's) tooltip or accessible name.
//   "overlays" (bool): the widget is drawn over its siblings on purpose (a badge, a glow);
//     it must let the pointer through where it lies over a control.
//   "textColor" (QColor): the colour a widget that paints its own text draws it in; a
//     label's is its palette's.
//   "decoration" (bool): text that carries nothing to read (a separator dot), exempt from
//     the contrast rule.
//   "listPattern" and "listName" (QString): the layout pattern of a row and the list it
//     belongs to; the shown rows of one list under one parent must share one pattern.
// A widget that paints several texts in boxes of its own (a list a delegate draws) is read
// through PaintedLines.
#include <QString>
#include <string>
#include <vector>

class QColor;
class QWidget;

namespace lumo {

struct LayoutCheck {
  // The faults of every visible top-level window, one readable line each.
  static std::vector<std::string> visibleWindows();
  // The contrast faults of the same windows (see contrast()).
  static std::vector<std::string> visibleWindowsContrast();
  // The faults inside one window (its children, not its place on the screen).
  static std::vector<std::string> window(const QWidget& window);
  // Text fainter than 4.5:1 against the ground it is drawn on, read off the window as it
  // renders: each text widget's colour laid over the colour most of its box shows.
  static std::vector<std::string> contrast(const QWidget& window);
  // The contrast ratio of two opaque colours, 1 to 21.
  static double contrastRatio(const QColor& a, const QColor& b);

  // A surface rendered straight to an image (never a window on the screen): its faults,
  // contrast included, are kept under `name` for the run's report.
  static void noteSurface(const QWidget& surface, const std::string& name);
  static std::vector<std::string> notedSurfaces();

  // From now on, every painter warning Qt prints is also kept; the earlier handler still
  // prints it.
  static void collectPainterWarnings();
  static std::vector<std::string> painterWarnings();

  // The widget's short name in a fault line: class, object name and text.
  static std::string describe(const QWidget& widget);
};

}  // namespace lumo
