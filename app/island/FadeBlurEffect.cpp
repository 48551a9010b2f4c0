#include "app/island/FadeBlurEffect.hpp"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

namespace lumo {

namespace {

// `image` drawn at `size`, filtered: a bilinear pass, a small part of what QImage::scaled's
// smooth enlarging costs.
QImage enlarged(const QImage& image, QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(image.devicePixelRatio());
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(QPointF(0, 0), out.deviceIndependentSize()), image);
  return out;
}

// Averages `image` down to a `factor`-th of its size, then doubles it back up step by step
// to its size: the average spreads a pixel over `factor` pixels and the filtered doublings
// smooth the blocks away, like a blur of about half that radius at a small part of its cost
// (about 2 ms for a drawer at scale 2).
QImage pyramidBlur(const QImage& image, int factor) {
  const QSize size = image.size();
  QImage small =
      image.scaled(std::max(1, size.width() / factor), std::max(1, size.height() / factor),
                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  small.setDevicePixelRatio(1);
  while (small.width() * 2 < size.width() && small.height() * 2 < size.height()) {
    small = enlarged(small, small.size() * 2);
  }
  QImage soft = enlarged(small, size);
  soft.setDevicePixelRatio(image.devicePixelRatio());
  return soft;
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
  update();
}

void FadeBlurEffect::setMoving(bool moving) {
  if (moving == moving_) return;
  moving_ = moving;
  if (!moving_) invalidate();
  update();
}

void FadeBlurEffect::invalidate() {
  sharp_ = {};
  soft_ = {};
}

void FadeBlurEffect::sourceChanged(ChangeFlags flags) {
  // A new or departed source; a resize is caught where the copies are drawn.
  if (flags & (SourceAttached | SourceDetached)) invalidate();
}

void FadeBlurEffect::copySharp(const QSizeF& size) {
  ++copies_;
  soft_ = {};
  QPoint offset;
  sharp_ = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
  if (sharp_.deviceIndependentSize() != size) sharp_ = {};
}

void FadeBlurEffect::copySoft() {
  const double dpr = sharp_.devicePixelRatio();
  // A pyramid of factor f blurs about as much as a radius of f / 2.
  const int factor = std::max(2, static_cast<int>(std::lround(2 * softRadius * dpr)));
  soft_ = QPixmap::fromImage(pyramidBlur(sharp_.toImage(), factor));
}

void FadeBlurEffect::draw(QPainter* painter) {
  const QRectF target = sourceBoundingRect(Qt::LogicalCoordinates);
  if (!sharp_.isNull() && sharp_.deviceIndependentSize() != target.size()) invalidate();
  const double opacity = painter->opacity() * opacity_;
  if (opacity <= 0) {
    // Nothing shows: a moving frame makes a copy the frames that show will need.
    if (!moving_) return;
    if (sharp_.isNull()) {
      copySharp(target.size());
    } else if (soft_.isNull()) {
      copySoft();
    }
    return;
  }
  painter->save();
  if (radius_ <= 0 && !moving_) {
    painter->setOpacity(opacity);
    drawSource(painter);
    painter->restore();
    return;
  }
  bool copied = false;
  if (sharp_.isNull()) {
    copySharp(target.size());
    copied = true;
  }
  if (sharp_.isNull()) {
    painter->restore();
    return;
  }
  // Sharp over soft with these opacities weighs them (1 - t) and t, together `opacity`; a
  // copy too faint to change a pixel is not drawn.
  constexpr double faint = 0.5 / 255;
  // Squared: a small radius blurs little, and the mix should look as sharp.
  const double r = std::min(1.0, radius_ / softRadius);
  const double t = r * r;
  const double sharpAlpha = opacity * (1 - t);
  const double softAlpha = sharpAlpha < 1 ? opacity * t / (1 - sharpAlpha) : 0;
  // The blurred copy is made when this frame shows it, or else on a frame that made no
  // other copy: two copies in one frame only when that frame needs both.
  if (soft_.isNull() && (softAlpha > faint || !copied)) copySoft();
  if (softAlpha > faint) {
    painter->setOpacity(softAlpha);
    painter->drawPixmap(target.topLeft(), soft_);
  }
  if (sharpAlpha > faint) {
    painter->setOpacity(sharpAlpha);
    painter->drawPixmap(target.topLeft(), sharp_);
  }
  painter->restore();
}

}  // namespace lumo
