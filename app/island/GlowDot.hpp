#pragma once
#include <QColor>
#include <QWidget>

namespace lumo {

// A live or status dot with a soft glow of its own colour around it.
class GlowDot : public QWidget {
  Q_OBJECT
 public:
  GlowDot(double diameter, QColor color, double glow, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double diameter_;
  QColor color_;
  double glow_;
};

}  // namespace lumo
