#pragma once
// The pill-shaped button of every card: 34 high, as wide as its title + 36, in one of three
// looks. It runs its action on a release inside it, so dragging off cancels the click. Tab
// reaches it; with the keyboard on it, Space and Return press it and a ring shows where the
// keyboard is.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "app/island/PaintedText.hpp"

class QVariantAnimation;

namespace lumo {

class PillButton : public QWidget, public PaintedText {
  Q_OBJECT
 public:
  enum class Style { primary, secondary, ghost };

  // The colours drawn for one moment of the button.
  struct Colors {
    QColor background;
    QColor border;  // alpha 0 or width 0: no border
    double borderWidth = 0;
    QColor title;
    bool operator==(const Colors&) const = default;
  };

  static constexpr int kHeight = 34;
  static constexpr int kCornerRadius = 17;
  static constexpr int kHorizontalPadding = 36;

  PillButton(const QString& title, Style style, std::function<void()> onClick,
             QWidget* parent = nullptr);

  // Does nothing when the title already reads `title`; otherwise refits the width.
  void setTitle(const QString& title);
  const QString& title() const { return title_; }
  QString fullText() const override { return title_; }
  QSize neededSize() const override { return sizeHint(); }
  // The whole pill drawn at this opacity, by hand: an effect would nest in a card's own.
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  Style pillStyle() const { return style_; }
  bool hovering() const { return hovering_; }
  bool pressed() const { return pressed_; }
  // Runs the action, as a click, a key or an assistive tool's press does.
  void press();

  // The look a style has in a state; `shown()` is what is on screen now (mid-fade included).
  static Colors colorsFor(Style style, bool hovering, bool pressed);
  const Colors& shown() const { return shown_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  // A press ran the action, whatever pressed it (the mouse, a key, an assistive tool).
  void acted();

 public:
  // The body step of the type scale, semibold: a pill reads at the size of the text it
  // finishes.
  static QFont titleFont();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int widthForTitle() const;
  void applyColors(bool pressed, bool animated);

  QString title_;
  double opacity_ = 1;
  Style style_;
  std::function<void()> onClick_;
  bool hovering_ = false;
  bool pressed_ = false;
  Colors shown_;
  QPointer<QVariantAnimation> fade_;
};

}  // namespace lumo
