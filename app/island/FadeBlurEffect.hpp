#pragma once
#include <QGraphicsEffect>
#include <QPixmap>

#include "kit/ui-models/DrawerPaint.hpp"

namespace lumo {

// The drawer content's fade and its blur in one effect (Qt cannot paint one effect inside
// another). At radius 0 the content is drawn as it is, at the fade's opacity. While the
// drawer moves, the content is drawn from two copies: the content as it was, and a blurred
// one, mixed by the radius. They are made once per motion, a step a frame while the
// content may still be invisible, and again only when the content changed or its size did.
// Rendering and blurring the whole content on every frame cost tens of plain frames.
class FadeBlurEffect final : public QGraphicsEffect {
  Q_OBJECT
 public:
  // The radius the blurred copy stands for; smaller radii mix in the sharp copy. The
  // content shows only in the last half of a motion, where the blur is at most this.
  static constexpr double softRadius = DrawerPaint::maxBlur / 2;

  using QGraphicsEffect::QGraphicsEffect;
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  double blurRadius() const { return radius_; }
  // The copies stay through a radius of 0: a spring's overshoot passes there mid-motion.
  void setBlurRadius(double radius);
  // A motion begins: each frame makes what copy is still missing, one at a time where the
  // frame does not need more. Its end drops them: the next motion starts from the content
  // as it is then.
  void setMoving(bool moving);
  bool isMoving() const { return moving_; }
  // The content changed: the next moving frame copies it afresh.
  void invalidate();
  // How many times the content was copied, for tests.
  int copiesMade() const { return copies_; }

 protected:
  void draw(QPainter* painter) override;
  void sourceChanged(ChangeFlags flags) override;

 private:
  void copySharp(const QSizeF& size);
  void copySoft();

  double opacity_ = 1;
  double radius_ = 0;
  bool moving_ = false;
  QPixmap sharp_;
  QPixmap soft_;
  int copies_ = 0;
};

}  // namespace lumo
