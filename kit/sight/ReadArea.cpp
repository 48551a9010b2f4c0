#include "kit/sight/ReadArea.hpp"

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

struct Span {
  long left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};

Span spanOf(const ScreenBox& box) {
  return {box.x, box.y, long(box.x) + std::max(box.width, 0),
          long(box.y) + std::max(box.height, 0)};
}

Span intersect(const Span& a, const Span& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace

std::optional<GrayImage> ReadArea::cut(const GrayImage& shot, const ScreenBox& shotArea,
                                       const std::optional<ScreenBox>& window,
                                       const std::vector<ScreenBox>& covers) {
  if (!window || shotArea.width < 1 || shotArea.height < 1 || shot.width < 1 || shot.height < 1 ||
      shot.pixels.size() < std::size_t(shot.width) * std::size_t(shot.height))
    return std::nullopt;
  const Span area = spanOf(shotArea);
  const Span inside = intersect(spanOf(*window), area);
  if (inside.empty()) return std::nullopt;

  // Layout to shot pixels: a cover's edges round outwards, the window's inwards, so no pixel
  // of a cover and none beyond the window is kept at a fractional scale.
  const double sx = double(shot.width) / shotArea.width;
  const double sy = double(shot.height) / shotArea.height;
  const auto toPixels = [&](const Span& s, bool outwards) {
    const auto lo = [&](double v, int limit) {
      return std::clamp(int(outwards ? std::floor(v) : std::ceil(v)), 0, limit);
    };
    const auto hi = [&](double v, int limit) {
      return std::clamp(int(outwards ? std::ceil(v) : std::floor(v)), 0, limit);
    };
    return Span{lo((s.left - area.left) * sx, shot.width), lo((s.top - area.top) * sy, shot.height),
                hi((s.right - area.left) * sx, shot.width),
                hi((s.bottom - area.top) * sy, shot.height)};
  };
  const Span keep = toPixels(inside, false);
  if (keep.right - keep.left < 2 || keep.bottom - keep.top < 2) return std::nullopt;

  GrayImage out{int(keep.right - keep.left), int(keep.bottom - keep.top), {}};
  out.pixels.resize(std::size_t(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    const auto* from = shot.pixels.data() + std::size_t(keep.top + y) * shot.width + keep.left;
    std::copy(from, from + out.width, out.pixels.begin() + std::ptrdiff_t(y) * out.width);
  }
  std::vector<bool> hidden(out.pixels.size(), false);
  std::size_t hiddenCount = 0;
  for (const auto& cover : covers) {
    const Span over = intersect(spanOf(cover), inside);
    if (over.empty()) continue;
    const Span px = intersect(toPixels(over, true), keep);
    for (long y = px.top; y < px.bottom; ++y) {
      for (long x = px.left; x < px.right; ++x) {
        const std::size_t i = std::size_t(y - keep.top) * out.width + std::size_t(x - keep.left);
        out.pixels[i] = 255;
        if (!hidden[i]) {
          hidden[i] = true;
          ++hiddenCount;
        }
      }
    }
  }
  if (hiddenCount == out.pixels.size()) return std::nullopt;
  return out;
}

void OwnSurfaces::set(std::vector<ScreenBox> shown, bool unplaced) {
  std::lock_guard lock(mutex_);
  if (shown == now_.shown && unplaced == now_.unplaced) return;
  now_.shown = std::move(shown);
  now_.unplaced = unplaced;
  ++now_.generation;
}

OwnSurfaces::Snapshot OwnSurfaces::snapshot() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::optional<std::vector<ScreenBox>> OwnSurfaces::steady(const Snapshot& before,
                                                          const Snapshot& after) {
  if (before.generation != after.generation || before.unplaced || after.unplaced)
    return std::nullopt;
  return before.shown;
}

}  // namespace lumo
