#include "app/island/FadeBlurEffect.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

namespace lumo {

namespace {

// Rows cleared or enlarged in one step: a small part of a millisecond's work, more where
// the memory is touched for the first time.
constexpr int bandBytes = 64 * 1024;

int bandRows(const QImage& image) {
  return std::max(1, static_cast<int>(bandBytes / std::max<qsizetype>(1, image.bytesPerLine())));
}

// `from` drawn over the rows [top, bottom) of `to`, filtered (a bilinear pass: a small
// part of what QImage::scaled's smooth enlarging costs).
void enlargeInto(const QImage& from, QImage& to, int top, int bottom) {
  std::memset(to.scanLine(top), 0, static_cast<size_t>(to.bytesPerLine()) * (bottom - top));
  QPainter p(&to);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double dpr = to.devicePixelRatio();
  p.setClipRect(QRectF(0, top / dpr, to.width() / dpr, (bottom - top) / dpr));
  p.drawImage(QRectF(QPointF(0, 0), to.deviceIndependentSize()), from);
}

QImage buffer(QSize size, double dpr) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  return image;
}

}  // namespace

FadeBlurEffect::FadeBlurEffect(QWidget* content) : QGraphicsEffect(content), content_(content) {}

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
  stage_ = Stage::clearSharp;
  level_ = 0;
  row_ = 0;
}

void FadeBlurEffect::releaseBuffers() {
  invalidate();
  sharp_ = small_ = soft_ = {};
  levels_.clear();
}

void FadeBlurEffect::sourceChanged(ChangeFlags flags) {
  // A new or departed source; a resize is caught where the copies are made.
  if (flags & (SourceAttached | SourceDetached)) invalidate();
}

void FadeBlurEffect::fitBuffers(QSize size, double dpr) {
  const QSize pixels = (QSizeF(size) * dpr).toSize();
  if (sharp_.size() == pixels && sharp_.devicePixelRatio() == dpr) return;
  invalidate();
  if (pixels.isEmpty()) {
    sharp_ = soft_ = {};
    levels_.clear();
    return;
  }
  sharp_ = buffer(pixels, dpr);
  soft_ = buffer(pixels, dpr);
  // Averaging over f pixels and enlarging back blurs about as much as a radius of f / 2.
  const int factor = std::max(2, static_cast<int>(std::lround(2 * softRadius * dpr)));
  smallSize_ = QSize(std::max(1, pixels.width() / factor), std::max(1, pixels.height() / factor));
  // Enlarged by filtered doublings: each shifts its samples by half a pixel, which smooths
  // away the blocks a single enlargement leaves.
  levels_.clear();
  for (QSize level = smallSize_ * 2;
       level.width() < pixels.width() && level.height() < pixels.height(); level *= 2) {
    levels_.push_back(buffer(level, 1));
  }
}

void FadeBlurEffect::step() {
  switch (stage_) {
    case Stage::clearSharp: {
      const int bottom = std::min(sharp_.height(), row_ + bandRows(sharp_));
      std::memset(sharp_.scanLine(row_), 0,
                  static_cast<size_t>(sharp_.bytesPerLine()) * (bottom - row_));
      row_ = bottom;
      if (row_ >= sharp_.height()) stage_ = Stage::renderSharp;
      return;
    }
    case Stage::renderSharp: {
      ++copies_;
      QPainter p(&sharp_);
      for (QObject* child : content_->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isHidden()) continue;
        widget->render(&p, widget->pos(), QRegion(), QWidget::DrawChildren);
      }
      stage_ = Stage::shrink;
      return;
    }
    case Stage::shrink: {
      small_ = sharp_.scaled(smallSize_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      small_.setDevicePixelRatio(1);
      stage_ = Stage::enlarge;
      level_ = 0;
      row_ = 0;
      return;
    }
    case Stage::enlarge: {
      // Each level doubles the one before; `soft_` is the last.
      const auto count = static_cast<int>(levels_.size());
      QImage& to = level_ < count ? levels_[level_] : soft_;
      const QImage& from = level_ == 0 ? small_ : levels_[level_ - 1];
      const int bottom = std::min(to.height(), row_ + bandRows(to));
      enlargeInto(from, to, row_, bottom);
      row_ = bottom;
      if (row_ < to.height()) return;
      row_ = 0;
      if (++level_ > count) stage_ = Stage::done;
      return;
    }
    case Stage::done:
      return;
  }
}

void FadeBlurEffect::finish(Stage stage) {
  while (stage_ < stage) step();
}

void FadeBlurEffect::advanceCopies(double milliseconds) {
  fitBuffers(content_->size(), content_->devicePixelRatio());
  if (sharp_.isNull()) return;
  QElapsedTimer clock;
  clock.start();
  while (stage_ != Stage::done && clock.nsecsElapsed() < milliseconds * 1e6) step();
}

void FadeBlurEffect::draw(QPainter* painter) {
  const double opacity = painter->opacity() * opacity_;
  if (opacity <= 0) return;
  painter->save();
  if (radius_ <= 0 && !moving_) {
    painter->setOpacity(opacity);
    drawSource(painter);
    painter->restore();
    return;
  }
  const QRectF target = sourceBoundingRect(Qt::LogicalCoordinates);
  const QPaintDevice* device = painter->device();
  fitBuffers(target.size().toSize(), device ? device->devicePixelRatio() : 1);
  if (sharp_.isNull()) {
    painter->restore();
    return;
  }
  // A moving frame never waits for a copy: its spare time makes them (advanceCopies). Until
  // the sharp copy is made the content is drawn as it is, and until the blurred one is, it
  // is left out; a machine too slow for the spare time gets a frame or two less blur
  // instead of a frame that stalls. Without a motion the copies are made at once.
  if (!moving_) finish(Stage::done);
  const bool sharpMade = stage_ > Stage::renderSharp;
  const bool softMade = stage_ == Stage::done;
  // Sharp over soft with these opacities weighs them (1 - t) and t, together `opacity`; a
  // copy too faint to change a pixel is not drawn.
  constexpr double faint = 0.5 / 255;
  // Squared: a small radius blurs little, and the mix should look as sharp.
  const double r = std::min(1.0, radius_ / softRadius);
  const double t = softMade ? r * r : 0;
  const double sharpAlpha = opacity * (1 - t);
  const double softAlpha = sharpAlpha < 1 ? opacity * t / (1 - sharpAlpha) : 0;
  if (softAlpha > faint) {
    painter->setOpacity(softAlpha);
    painter->drawImage(target.topLeft(), soft_);
  }
  if (sharpAlpha > faint) {
    painter->setOpacity(sharpAlpha);
    if (sharpMade) {
      painter->drawImage(target.topLeft(), sharp_);
    } else {
      drawSource(painter);
    }
  }
  painter->restore();
}

}  // namespace lumo
