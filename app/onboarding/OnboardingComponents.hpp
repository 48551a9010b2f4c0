#pragma once
// The small views the ceremony's cards are made of: the mark, the switch row of the
// sealed-set card, the text field, the waiting spinner, and the label and progress-dot
// builders. They draw kit decisions and report intents; none reads a file.
#include <functional>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVariantAnimation;

namespace lumo {

// The product's initial in a 60-unit design box, in one of three looks.
class CeremonyMarkView : public QWidget {
  Q_OBJECT
 public:
  enum class Look { dormant, open, struck };

  CeremonyMarkView(Look look, int size, QWidget* parent = nullptr);

  Look look() const { return look_; }
  // Nothing happens when the look is unchanged; animated, the mark fades up from 0.4.
  void set(Look look, bool animated);
  bool animating() const;

  static QString accessibleLabel(Look look);
  // Draws the mark centred in `box`; false (nothing drawn) when the painter is not active.
  static bool render(QPainter* painter, const QRectF& box, Look look);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
  double opacity_ = 1;
  QPointer<QVariantAnimation> fade_;
};

// One sealed category: label and detail on the left, a switch on the right. A press
// anywhere on the row flips it once.
class SealedToggleRow : public QWidget {
  Q_OBJECT
 public:
  SealedToggleRow(const QString& label, const QString& detail, bool on,
                  std::function<void(bool)> onToggle, QWidget* parent = nullptr);

  bool isOn() const { return on_; }
  QString label() const;
  void flip();
  // Where the knob sits in the track now (18 when on, 2 when off, between while moving).
  double knobOffset() const { return knob_; }
  QColor trackColor() const { return track_; }
  bool hovering() const { return hovering_; }

  static constexpr double kKnobOn = 18;
  static constexpr double kKnobOff = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRectF trackRect() const;

  std::function<void(bool)> onToggle_;
  bool on_;
  double knob_;
  QColor track_;
  bool hovering_ = false;
  QLabel* label_;
  QPointer<QVariantAnimation> move_;
};

// A rounded text box; the ceremony reads `field()`.
class CeremonyField : public QWidget {
  Q_OBJECT
 public:
  // The placeholder names the field to screen readers until setAccessibleName says more.
  CeremonyField(const QString& placeholder, const QString& prefill, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  // Names the box and the line edit inside it, which is what holds the keyboard.
  void setFieldName(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The box's edge turns to the focus ring while the field holds the keyboard.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field_;
};

// The small turning arc of the waiting card.
class CeremonySpinner : public QWidget {
  Q_OBJECT
 public:
  explicit CeremonySpinner(QWidget* parent = nullptr);
  bool isAnimating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* turn_;
};

namespace CeremonyUI {

// Wrapped to lines of even length within `width` (a card's inner width), so no line is
// left holding one word.
QLabel* title(const QString& text, int width = 400);
// The narrowest width at which `text` wraps into as few lines as at `width`.
int balancedWidth(const QString& text, const QFont& font, int width);
// A body of the card. Centred, its lines are evened out within `width` as a title's are;
// aligned left (a list), it keeps the whole width.
QLabel* body(const QString& text, Qt::Alignment align, const QColor& color, int width = 400);
// A body's new text, its lines evened out again when it is centred.
void setBodyText(QLabel* body, const QString& text);
QLabel* proofLine(const QString& text, const QColor& color);
// Five dots; dot i is larger when it is the rung and light up to the rung.
QWidget* progressDots(int rung);

}  // namespace CeremonyUI

}  // namespace lumo
