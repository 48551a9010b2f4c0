#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "kit/ui-models/NotchLiveLayout.hpp"

class QLabel;
class QVBoxLayout;

namespace lumo {

// What the open drawer shows without a card; rebuilt on every notch refresh.
struct NotchLiveContent {
  std::string title;
  std::optional<std::string> nowLine;
  std::vector<NotchBriefRow> rows;
  std::function<void(const NotchBriefRow&)> onRow;
  std::function<void()> onShowDay;
};

// A clickable area: a press calls onClick (first click included) and goes no further.
class NotchClickable : public QWidget {
  Q_OBJECT
 public:
  explicit NotchClickable(QWidget* parent = nullptr);
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent*) override;
};

// One line of the live content: a caption, the now line with its equaliser, a row that
// needs the operator, the caught-up line or the footer.
class NotchLiveItemView : public NotchClickable {
  Q_OBJECT
 public:
  NotchLiveItemView(NotchLiveItem item, QWidget* parent = nullptr);
  const NotchLiveItem& item() const { return item_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  NotchLiveItem item_;
  QTimer equaliser_;
  QElapsedTimer clock_;
};

class NotchPanelContent : public QWidget {
  Q_OBJECT
 public:
  explicit NotchPanelContent(QWidget* parent = nullptr);
  void applyLive(const NotchLiveContent& content, double notchInset);
  void setNotchInset(double inset);
  QSize sizeHint() const override;
  std::vector<NotchLiveItemView*> items() const;
  const QLabel& header() const { return *header_; }

 private:
  double inset_ = 32;
  QLabel* header_;
  QWidget* rowsHost_;
  QVBoxLayout* rows_;
};

}  // namespace lumo
