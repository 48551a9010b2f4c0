#include "app/island/ScreenSpace.hpp"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace lumo {

namespace {
// The primary screen's top and height fix the flip; without a screen the flip is identity
// around 0 so conversions stay defined.
std::pair<double, double> primaryBand() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return {0, 0};
  const QRect g = s->geometry();
  return {g.top(), g.height()};
}
}  // namespace

QRect ScreenSpace::toQt(const Rect& r) {
  const auto [top, height] = primaryBand();
  const double y = top + height - (r.y + r.height);
  return QRectF(r.x, y, r.width, r.height).toAlignedRect();
}

Rect ScreenSpace::fromQt(const QRectF& r) {
  const auto [top, height] = primaryBand();
  return {r.x(), top + height - (r.y() + r.height()), r.width(), r.height()};
}

QScreen* ScreenSpace::mainScreen() {
  if (QScreen* s = QGuiApplication::primaryScreen()) return s;
  const auto all = QGuiApplication::screens();
  return all.isEmpty() ? nullptr : all.first();
}

QScreen* ScreenSpace::screenFor(const std::optional<Rect>& anchor) {
  if (anchor) {
    const QRect a = toQt(*anchor);
    for (QScreen* s : QGuiApplication::screens()) {
      if (s->geometry().intersects(a)) return s;
    }
  }
  return mainScreen();
}

IslandScreenMetrics ScreenSpace::metrics(QScreen* screen) {
  return IslandScreenMetrics(fromQt(screen->geometry()), std::nullopt,
                             fromQt(screen->availableGeometry()));
}

}  // namespace lumo
