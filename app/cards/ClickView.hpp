#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QTextLayout>
#include <functional>
#include <memory>

#include "app/island/PaintedText.hpp"

namespace lumo {

// Every text button of the cards: runs its action on the press itself (no activation of
// the panel first), shows the pointing hand, and is a button to screen readers.
class TextClickView;

class ClickView : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ClickView(std::function<void()> onClick, QWidget* parent = nullptr);
  // A button showing one centred line of the given font and colour; of the size that line
  // needs where `size` is not valid.
  static TextClickView* withText(const QString& text, const QFont& font, const QColor& color,
                                 QSize size, std::function<void()> onClick,
                                 QWidget* parent = nullptr);
  void setOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
  // What a press does; also the accessibility press.
  void press();
  // Reached by Tab: Space and Return press it, and a ring shows where the keyboard is.
  void takeKeyboardFocus();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  // A press ran the action, whatever pressed it (the mouse, a key, an assistive tool).
  void acted();

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onClick_;
};

// A text button: draws its line as a plain label of that text, font and colour would, by
// itself. A label inside each button of a card is one widget more to build, polish and
// paint, and it shapes its text again on every paint; this shapes it once per text.
// `font.key()`, remembered for the few fonts a card uses: the key spells the whole font out
// on every call, and the shared layouts and widths below ask it for every control.
QString fontKey(const QFont& font);
// One text laid out as QPainter::drawText lays out an unwrapped text (a label's), shaped
// once and shared by text, font and resolution.
std::shared_ptr<const QTextLayout> sharedTextLines(const QString& text, const QFont& font,
                                                   const QPaintDevice* device);
// The same text wrapped at words to lines `width` wide, as a word-wrapped label breaks it,
// except that a word longer than a line breaks inside itself rather than run past the box
// (unless `breakWords` is false: a label's own measure of its widest word).
std::shared_ptr<const QTextLayout> sharedWrappedLines(const QString& text, const QFont& font,
                                                      const QPaintDevice* device, int width,
                                                      bool breakWords = true);
// The room those lines take.
QSizeF textLinesExtent(const QTextLayout& layout);
// Draws them in `box` where a label of that alignment draws its text, cut at the box.
void drawTextLines(QPainter& painter, const QTextLayout& layout, const QRectF& box,
                   Qt::Alignment alignment);

class TextClickView : public ClickView, public PaintedText {
  Q_OBJECT
  // Read by the contrast check; declared, not set per button (a property set by name is a
  // lookup and an event for every control of every row).
  Q_PROPERTY(QColor textColor READ textColor CONSTANT)

 public:
  TextClickView(const QString& text, const QFont& font, const QColor& color,
                std::function<void()> onClick, QWidget* parent = nullptr);
  // What it shows now: the whole text, or the text cut with an ellipsis by elideTo().
  QString shownText() const override { return shown_; }
  QString fullText() const override { return text_; }
  // The room the whole text needs, margins included.
  QSize neededSize() const override;
  // The room what it shows needs, margins included: what a label of that text asks.
  QSize textSize() const;
  const QColor& textColor() const { return color_; }
  // Centred unless told; a leading alignment follows the text's direction.
  void setAlignment(Qt::Alignment alignment);
  Qt::Alignment alignment() const { return alignment_; }
  // Room kept free around the text, inside the button's edge.
  void setTextMargins(const QMargins& margins);
  // Shows the text cut with an ellipsis to `width` (the whole text where it fits). Once cut,
  // the whole is kept as the tooltip unless the tooltip or accessible name holds it.
  void elideTo(int width);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The shown text laid out on its lines, found on first use (shared by the buttons of the
  // same text and font) and kept until the text or font changes.
  const QTextLayout& shaped() const;
  QSizeF extent(const QTextLayout& layout) const;
  QSize sizeOf(const QTextLayout& layout) const;
  void reshape();

  QString text_;
  QString shown_;
  QColor color_;
  Qt::Alignment alignment_ = Qt::AlignCenter;
  QMargins margins_;
  mutable std::shared_ptr<const QTextLayout> layout_;
  // The full text's size once measured, while the shown text is cut.
  mutable QSize neededSize_;
};

}  // namespace lumo
