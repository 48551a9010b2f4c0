#include "app/island/ScreenSpace.hpp"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

#include "app/platform/session/DesktopSession.hpp"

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
  QRect frame = screen->geometry();
  const QRect available = screen->availableGeometry();
  // GNOME's top bar is drawn over every window, XWayland ones too: the island's screen
  // begins just below it, where the desktop's work area does.
  static const bool underShellBar = [] {
    const auto session = DesktopSession::detect();
    return session.isWayland() && session.desktop == DesktopSession::Desktop::gnome;
  }();
  if (underShellBar && available.top() > frame.top() && available.top() < frame.bottom())
    frame.setTop(available.top());
  return IslandScreenMetrics(fromQt(frame), std::nullopt, fromQt(available));
}

QRect ScreenSpace::framedWindowPlace(QSize wanted, const QScreen* screen) {
  if (!screen) screen = mainScreen();
  if (!screen) return QRect(QPoint(0, 0), wanted);
  // Inside the frame: a title bar above, a border on the other sides.
  const QRect room = screen->availableGeometry().adjusted(frameBorderRoom, titleBarRoom,
                                                          -frameBorderRoom, -frameBorderRoom);
  const QSize size = wanted.boundedTo(room.size());
  return QRect(room.x() + (room.width() - size.width()) / 2,
               room.y() + (room.height() - size.height()) / 2, size.width(), size.height());
}

}  // namespace lumo
