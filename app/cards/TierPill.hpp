#pragma once
#include <QWidget>

#include "app/island/PaintedText.hpp"

namespace lumo {

enum class ActionTier : int;
// The risk-tier badge of the executor cards: 18 high, its text 7 from either side.
class TierPill : public QWidget, public PaintedText {
  Q_OBJECT
 public:
  explicit TierPill(ActionTier tier, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  QString fullText() const override { return text_; }
  QSize neededSize() const override { return sizeHint(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QColor color_;
};

}  // namespace lumo
