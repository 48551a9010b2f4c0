#include "kit/ui-models/StripPaint.hpp"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
double lerp(double a, double b, double t) { return a + t * (b - a); }
Rect lerp(const Rect& a, const Rect& b, double t) {
  return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.width, b.width, t),
          lerp(a.height, b.height, t)};
}
Rect moved(const Rect& r, double dx, double dy) { return {r.x + dx, r.y + dy, r.width, r.height}; }
}  // namespace

Rect StripPaint::seed(const IslandLayout& compact, const std::optional<Rect>& notch) {
  if (notch) return *notch;
  const Rect& c = compact.frame;
  const double w = 0.6 * c.width;
  return {c.midX() - w / 2, c.y, w, c.height};
}

StripPaint StripPaint::at(double presence, double expand, const IslandLayout& compact,
                          const IslandLayout& expanded, const std::optional<Rect>& notch) {
  const double p = clamp01(presence);
  const double e = clamp01(expand);
  StripPaint paint;
  const Rect m = lerp(seed(compact, notch), compact.frame, p);
  paint.frame = lerp(m, expanded.frame, e);
  const Rect& f = paint.frame;
  paint.bottomRadius = lerp(compact.bottomRadius, expanded.bottomRadius, e);
  const double s0 = compact.simulated ? 0.1 : 0;
  paint.shadowOpacity = s0 + (0.3 - s0) * e;
  // The wings jump from their compact to their expanded places halfway.
  const IslandLayout& l = e > 0.5 ? expanded : compact;
  const double dx = l.frame.minX() - f.minX();
  const double dy = l.frame.minY() - f.minY();
  paint.leading = moved(l.leading, dx, dy);
  const Rect t = moved(l.trailing, dx, dy);
  paint.trailingText = {t.minX(), t.midY() - 8.5, t.width, 17};
  paint.bodyOpacity = clamp01((e - 0.55) / 0.4);
  paint.contentOpacity = clamp01((p - 0.45) / 0.55);
  paint.trailingOpacity = (1 - paint.bodyOpacity) * paint.contentOpacity;
  const Rect& b = expanded.body;
  paint.bodyTitle = {b.minX() + 4, b.maxY() - 30, b.width - 8, 18};
  paint.bodyHint = {b.minX() + 4, b.minY() + 12, b.width - 8, 14};
  return paint;
}

double StripPaint::leadingWidth(const IslandContent& content) {
  return content.kind == IslandContent::Kind::alert ? 8 : 15;
}

double StripPaint::trailingWidth(double textWidth) {
  const double w = std::isfinite(textWidth) && textWidth > 0 ? textWidth : 0;
  return std::min(std::ceil(w) + 2, maxTrailingWidth);
}

Rect StripPaint::anchorRect(const IslandScreenMetrics& screen, const IslandContent& content,
                            double textWidth) {
  if (screen.notch) return *screen.notch;
  const double trailing = content.isVisible() ? trailingWidth(textWidth) : 44;
  return IslandGeometry::layout(screen, IslandMode::compact, leadingWidth(content), trailing).frame;
}

}  // namespace lumo
