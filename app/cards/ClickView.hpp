#pragma once
#include <QAbstractButton>
#include <functional>

class QLabel;

namespace lumo {

// Every text button of the cards: runs its action on the press itself (no activation of
// the panel first), shows the pointing hand, and is a button to screen readers.
class ClickView : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ClickView(std::function<void()> onClick, QWidget* parent = nullptr);
  // A button holding one centred label of the given font and colour.
  static ClickView* withText(const QString& text, const QFont& font, const QColor& color,
                             QSize size, std::function<void()> onClick, QWidget* parent = nullptr);
  void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
  // What a press does; also the accessibility press.
  void press();
  // Reached by Tab: Space and Return press it, and a ring shows where the keyboard is.
  void takeKeyboardFocus();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> onClick_;
  // The label of a text button covers it whole; kept on its size here rather than by a
  // layout of its own, which every button of a card would otherwise build and activate.
  QLabel* label_ = nullptr;
};

}  // namespace lumo
