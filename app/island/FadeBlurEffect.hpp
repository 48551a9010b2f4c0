#pragma once
#include <vector>

#include <QGraphicsEffect>
#include <QImage>

#include "kit/ui-models/DrawerPaint.hpp"

namespace lumo {

// The drawer content's fade and its blur in one effect (Qt cannot paint one effect inside
// another). At radius 0 the content is drawn as it is, at the fade's opacity. While the
// drawer moves, the content is drawn from two copies: the content as it was, and a blurred
// one, mixed by the radius. They are made once per motion, and again only when the content
// changed or its size did. The work is cut into short steps run in each moving frame's
// spare time (the content is still invisible in the first part of an opening); a frame
// that shows a copy not yet made finishes it. The copies are drawn into buffers kept while
// the drawer is up: fresh memory costs more to touch than the copies themselves.
class FadeBlurEffect final : public QGraphicsEffect {
  Q_OBJECT
 public:
  // The radius the blurred copy stands for; smaller radii mix in the sharp copy. The
  // content shows only in the last half of a motion, where the blur is at most this.
  static constexpr double softRadius = DrawerPaint::maxBlur / 2;

  // Set on `content`, whose shown children are what is copied.
  explicit FadeBlurEffect(QWidget* content);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  double blurRadius() const { return radius_; }
  // The copies stay through a radius of 0: a spring's overshoot passes there mid-motion.
  void setBlurRadius(double radius);
  // A motion begins: moving frames are drawn from the copies. Its end drops them: the
  // next motion starts from the content as it is then.
  void setMoving(bool moving);
  bool isMoving() const { return moving_; }
  // Works on the copies for about `milliseconds`, in steps of well under that.
  void advanceCopies(double milliseconds);
  // The content changed: the copies are made afresh.
  void invalidate();
  // Frees the buffers the copies are made in: the drawer is gone from the screen.
  void releaseBuffers();
  // How many times the content was copied, for tests.
  int copiesMade() const { return copies_; }

 protected:
  void draw(QPainter* painter) override;
  void sourceChanged(ChangeFlags flags) override;

 private:
  // The work left, in order. Clearing and enlarging go a band of rows at a time.
  enum class Stage { clearSharp, renderSharp, shrink, enlarge, done };
  // Buffers of the content's size at `dpr`; the copies start over when they change.
  void fitBuffers(QSize size, double dpr);
  void step();
  void finish(Stage stage);

  QWidget* content_;
  double opacity_ = 1;
  double radius_ = 0;
  bool moving_ = false;
  Stage stage_ = Stage::clearSharp;
  int level_ = 0;  // the level being enlarged into; past the levels, `soft_`
  int row_ = 0;    // the next band's first row, in the stages that go by bands
  QImage sharp_;
  QSize smallSize_;
  QImage small_;  // the content averaged down, then doubled through `levels_` into `soft_`
  std::vector<QImage> levels_;
  QImage soft_;
  int copies_ = 0;
};

}  // namespace lumo
