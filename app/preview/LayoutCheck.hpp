#pragma once
// The layout faults a person would see on the windows that are up: a child cut off by its
// parent (or by a scroll area that cannot scroll that way), a label whose text does not
// fit, sibling widgets drawn over each other, a window off its screen, and the warnings
// Qt prints when painting goes wrong.
//
// A top-level widget rendered offscreen without being shown takes part when it carries the
// dynamic property "previewSurface" (true). Widgets take part through two more:
//   "fullText" (QString): the whole text of a widget that elides it by design; the shown
//     part must still keep the first word whole.
//   "overlays" (bool): the widget is drawn over its siblings on purpose (a badge, a glow).
#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace lumo {

struct LayoutCheck {
  // The faults of every visible top-level window, one readable line each.
  static std::vector<std::string> visibleWindows();
  // The faults inside one window (its children, not its place on the screen).
  static std::vector<std::string> window(const QWidget& window);

  // A surface rendered straight to an image (never a window on the screen): its faults
  // are kept, under `name`, for the run's report.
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
