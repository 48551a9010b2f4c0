#pragma once
#include <QGraphicsEffect>
#include <QPixmap>

#include "kit/ui-models/DrawerPaint.hpp"

namespace lumo {

// The drawer content's fade and its blur in one effect (Qt cannot paint one effect inside
// another). At radius 0 the content is drawn as it is, at the fade's opacity. While the
// drawer moves, the content is drawn from two copies: the content as it was, and a blurred
// one (blurred small and scaled back up), mixed by the radius. They are made once per
// motion, and again when the content changed or its size moved too far from theirs.
// Rendering and blurring the whole content on every frame cost tens of plain frames.
class FadeBlurEffect final : public QGraphicsEffect {
  Q_OBJECT
 public:
  // The radius the blurred copy stands for; smaller radii mix in the sharp copy. The
  // content shows only in the last half of a motion, where the blur is at most this.
  static constexpr double softRadius = DrawerPaint::maxBlur / 2;
  // The copies are made again once the content's size is this far from theirs.
  static constexpr double recopyLimit = 0.02;

  using QGraphicsEffect::QGraphicsEffect;
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  double blurRadius() const { return radius_; }
  // Back to 0 drops the copies: the next motion starts from the content as it is then.
  void setBlurRadius(double radius);
  // The content changed while moving: the next blurred frame copies it afresh.
  void invalidate();

 protected:
  void draw(QPainter* painter) override;
  void sourceChanged(ChangeFlags flags) override;

 private:
  void copySource();
  bool copiesFit(const QSizeF& size) const;

  double opacity_ = 1;
  double radius_ = 0;
  QPixmap sharp_;
  QPixmap soft_;
};

}  // namespace lumo
