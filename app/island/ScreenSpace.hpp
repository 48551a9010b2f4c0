#pragma once
#include <optional>

#include <QRect>
#include <QRectF>

#include "kit/ui-models/Geometry.hpp"
#include "kit/ui-models/IslandGeometry.hpp"

class QScreen;

namespace lumo {

// The one place where the kit's y-up screen space (origin at the bottom left of the
// primary screen) meets Qt's y-down global coordinates.
struct ScreenSpace {
  static QRect toQt(const Rect& r);
  static Rect fromQt(const QRectF& r);
  // The primary screen, else the first; null without any.
  static QScreen* mainScreen();
  // The first screen whose frame meets `anchor`, else the main screen.
  static QScreen* screenFor(const std::optional<Rect>& anchor);
  // Frame and available area of a screen; Linux screens have no notch.
  static IslandScreenMetrics metrics(QScreen* screen);
};

}  // namespace lumo
