#include "app/island/FadeBlurEffect.hpp"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

namespace lumo {

namespace {

// Halves `image` until it is `factor` times smaller, then doubles it back to `size`: each
// halving averages 2 × 2 pixels and each doubling interpolates, which together spread a
// pixel over about `factor` pixels like a blur of that radius, at a small part of its cost.
QImage pyramidBlur(const QImage& image, int factor) {
  QImage small = image;
  int steps = 0;
  for (int f = 1; f < factor && small.width() > 1 && small.height() > 1; f *= 2, ++steps) {
    small = small.scaled(std::max(1, small.width() / 2), std::max(1, small.height() / 2),
                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  for (int i = 1; i < steps; ++i) {
    small = small.scaled(small.width() * 2, small.height() * 2, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void FadeBlurEffect::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void FadeBlurEffect::setBlurRadius(double radius) {
  radius = std::isfinite(radius) ? std::max(0.0, radius) : 0.0;
  if (radius == radius_) return;
  radius_ = radius;
  if (radius_ == 0) invalidate();
  update();
}

void FadeBlurEffect::invalidate() {
  sharp_ = {};
  soft_ = {};
}

void FadeBlurEffect::sourceChanged(ChangeFlags flags) {
  // A new or departed source; a resize is drawn by stretching the copies.
  if (flags & (SourceAttached | SourceDetached)) invalidate();
}

void FadeBlurEffect::copySource() {
  QPoint offset;
  sharp_ = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
  if (sharp_.isNull()) return;
  const double dpr = sharp_.devicePixelRatio();
  // A pyramid of factor f blurs about as much as a radius of f / 2.
  const int factor = std::max(2, static_cast<int>(std::lround(2 * softRadius * dpr)));
  QImage soft = pyramidBlur(sharp_.toImage(), factor);
  soft.setDevicePixelRatio(dpr);
  soft_ = QPixmap::fromImage(std::move(soft));
}

bool FadeBlurEffect::copiesFit(const QSizeF& size) const {
  if (sharp_.isNull()) return false;
  const QSizeF copied = sharp_.deviceIndependentSize();
  return std::abs(size.width() - copied.width()) <= recopyLimit * copied.width() &&
         std::abs(size.height() - copied.height()) <= recopyLimit * copied.height();
}

void FadeBlurEffect::draw(QPainter* painter) {
  if (opacity_ <= 0) return;
  const double opacity = painter->opacity() * opacity_;
  painter->save();
  if (radius_ <= 0) {
    painter->setOpacity(opacity);
    drawSource(painter);
    painter->restore();
    return;
  }
  const QRectF target = sourceBoundingRect(Qt::LogicalCoordinates);
  if (!copiesFit(target.size())) copySource();
  if (sharp_.isNull()) {
    painter->restore();
    return;
  }
  // The copies at their own size where the content lies, cut to its size now: a stretch
  // would cost a filtered pass over every pixel on every frame. The content is laid out
  // from the top left, so a card of fixed size lands exactly where it is.
  const double dpr = sharp_.devicePixelRatio();
  const QRectF part(0, 0, std::min(target.width(), sharp_.width() / dpr) * dpr,
                    std::min(target.height(), sharp_.height() / dpr) * dpr);
  // Sharp over soft with these opacities weighs them (1 - t) and t, together `opacity`; a
  // copy too faint to change a pixel is not drawn.
  constexpr double faint = 0.5 / 255;
  // Squared: a small radius blurs little, and the mix should look as sharp.
  const double r = std::min(1.0, radius_ / softRadius);
  const double t = r * r;
  const double sharpAlpha = opacity * (1 - t);
  const double softAlpha = sharpAlpha < 1 ? opacity * t / (1 - sharpAlpha) : 0;
  if (softAlpha > faint) {
    painter->setOpacity(softAlpha);
    painter->drawPixmap(target.topLeft(), soft_, part);
  }
  if (sharpAlpha > faint) {
    painter->setOpacity(sharpAlpha);
    painter->drawPixmap(target.topLeft(), sharp_, part);
  }
  painter->restore();
}

}  // namespace lumo
