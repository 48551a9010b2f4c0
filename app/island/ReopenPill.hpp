#pragma once
#include <functional>

#include <QWidget>

#include "kit/ui-models/IslandHost.hpp"

class QLabel;

namespace lumo {

// The "N left" pill 5 under the top of the main screen's available area that reopens a
// decision card which could not be shown.
class ReopenPillView : public QWidget {
  Q_OBJECT
 public:
  ReopenPillView(int count, std::function<void()> onClick);
  const QLabel& label() const { return *label_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  std::function<void()> onClick_;
  QLabel* label_;
  bool hovering_ = false;
};

class ReopenPill final : public ReopenPillHost {
 public:
  ~ReopenPill() override;
  bool showPill(int count, std::function<void()> onClick) override;
  void hidePill() override;
  ReopenPillView* view() const { return view_; }

 private:
  ReopenPillView* view_ = nullptr;
};

}  // namespace lumo
