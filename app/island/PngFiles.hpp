#pragma once
#include <QImage>
#include <QString>

class QWidget;

namespace lumo {

// Preview images: written through a temporary file and a rename (a symlink planted at the
// name is replaced, never followed).
struct PngFiles {
  // A file name from outside (a preview name): not empty, no "/", no "..", no NUL.
  static bool isSafeName(const QString& name);
  static bool write(const QImage& image, const QString& path);
  // The sample desktop behind dumped surfaces: three colours from the top left to the
  // bottom right.
  // `size` in points; the image has `dpr` pixels to the point, as the surface drawn on it.
  static QImage backdrop(QSize size, double dpr = 1);
  // The surface as it looks once settled. One never put on the screen keeps its layout
  // and resizes pending until it is drawn, and a text box resized then fixes its scroll
  // range only on the events that follow: a plain grab would show the state before.
  static QImage settledGrab(QWidget& surface);
};

}  // namespace lumo
