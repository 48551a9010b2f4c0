#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include "app/island/PaintedText.hpp"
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
class NotchLiveItemView : public NotchClickable, public PaintedText {
  Q_OBJECT
 public:
  NotchLiveItemView(NotchLiveItem item, QWidget* parent = nullptr);
  const NotchLiveItem& item() const { return item_; }
  QSize sizeHint() const override;
  QString fullText() const override;
  QString shownText() const override;
  QSize neededSize() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  using Kind = NotchLiveItem::Kind;
  // Where and how the item's one line of text is drawn in `r`.
  struct Label {
    QRectF box;
    QFont font;
    QColor color;
  };
  static Label labelFor(Kind kind, const QRectF& r);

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
