#pragma once
#include <QPainterPath>
#include <QWidget>

namespace lumo {

// The black rounded silhouette behind a drawer, strip or takeover, with separate top and
// bottom corner radii (a fused drawer has square top corners).
class NotchShapeView : public QWidget {
  Q_OBJECT
 public:
  explicit NotchShapeView(QWidget* parent = nullptr);
  void setRadii(double top, double bottom);
  void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; }
  // The outline in the view's own (y-down) coordinates.
  static QPainterPath path(const QRectF& bounds, double top, double bottom);
  QPainterPath path() const { return path(rect(), top_, bottom_); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double top_ = 13;
  double bottom_ = 13;
  double shadowOpacity_ = 0;
};

}  // namespace lumo
