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
  // Where a framed window that would like `wanted` goes on `screen` (the main one when null):
  // shrunk to the room the available area leaves with a title bar's worth above it and a
  // border's on the other sides, and centred in that room. A netbook at large text is a 683x400
  // screen: a window made for a laptop would run off it.
  static QRect framedWindowPlace(QSize wanted, const QScreen* screen = nullptr);
  static constexpr int titleBarRoom = 32;
  static constexpr int frameBorderRoom = 8;
};

}  // namespace lumo
