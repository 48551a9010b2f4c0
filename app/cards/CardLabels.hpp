#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "app/island/PaintedText.hpp"
#include "app/island/TypeScale.hpp"
#include "kit/base/StyledText.hpp"

namespace lumo {

// The system font on a step of the type scale; `italic` for footers.
QFont cardFont(TypeStep step, QFont::Weight weight = QFont::Normal, bool italic = false);
// The label font of company names and section headers: semibold; SmallCapsLabel draws its
// letters as small capitals.
QFont smallCapsFont(TypeStep step);

// A one-line plain-text label: no markup is ever read from `text`.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color,
                   QWidget* parent = nullptr);
// The same, made of a label of a kind of its own.
QLabel* plainLabel(QLabel* label, const QString& text, const QFont& font, const QColor& color);

// The texts of a card's widgets named "line", in order: a label's own text, any other
// widget's accessible name.
QStringList lineTexts(const QWidget& card);

// `text` in small capitals at `step` on one line, laid out once and shared by every label
// and header that shows it; and the size a label of it needs.
std::shared_ptr<const QTextLayout> smallCapsLine(const QString& text, TypeStep step);
QSize smallCapsSize(const QTextLayout& line);
// A one-line text's advance in `font` as `widget` measures it, shared by the texts of the
// same font and resolution.
int sharedAdvance(const QString& text, const QFont& font, const QWidget& widget);

// Small capitals: every letter upper-cased and drawn at 0.8 of the size, digits and marks
// as they are. Qt's own small caps keep the text's capitals at full size, so a header
// would mix two heights.
class SmallCapsLabel : public QWidget, public PaintedText {
  Q_OBJECT
  Q_PROPERTY(QColor textColor READ textColor CONSTANT)  // read by the contrast check

 public:
  SmallCapsLabel(const QString& text, TypeStep step, const QColor& color,
                 QWidget* parent = nullptr);
  ~SmallCapsLabel() override;
  const QString& text() const { return text_; }
  const QColor& textColor() const { return color_; }
  QString fullText() const override { return text_; }
  QSize neededSize() const override { return sizeHint(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QColor color_;
  // Its one line, shaped once (a document would shape it again on every paint) and shared
  // by the labels of the same text and step.
  std::shared_ptr<const QTextLayout> layout_;
};

// A label of plain text that paints its text itself: it asks and shows what a QLabel of the
// same text, font, alignment and wrapping would, but lays the text out once per width
// (shared by the labels of the same text) where a label breaks it into lines anew for
// every size asked and every paint.
class PaintedLabel : public QWidget, public PaintedText {
  Q_OBJECT
  Q_PROPERTY(QColor textColor READ textColor CONSTANT)  // read by the contrast check

 public:
  PaintedLabel(const QString& text, const QFont& font, const QColor& color,
               QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  const QColor& textColor() const { return color_; }
  // Left and centred vertically unless told, as a label.
  void setAlignment(Qt::Alignment alignment);
  Qt::Alignment alignment() const { return alignment_; }
  // Wrapped at words to its width; its height then follows its width.
  void setWordWrap(bool wrap);
  bool wordWrap() const { return wrap_; }

  QString fullText() const override { return text_; }
  QSize neededSize() const override;
  std::optional<Drawn> drawn() const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  // What a label asks for its text laid out `width` wide (no bound when negative).
  QSize sizeForWidth(int width) const;
  QSize textBounds(int width, Qt::Alignment flags) const;
  const QTextLayout& linesAt(int width) const;
  void changed();

  QString text_;
  QColor color_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  bool wrap_ = false;
  // The text laid out at each width asked (-1: unwrapped): a layout asks the same few.
  mutable std::map<int, std::shared_ptr<const QTextLayout>> lines_;
};

// One line that gives up width before its neighbours do, cut with an ellipsis.
class ElidedLabel : public QWidget, public PaintedText {
  Q_OBJECT
  // Read by the layout check: the whole text an elision hides, and the colour.
  Q_PROPERTY(QString fullText READ fullText CONSTANT)
  Q_PROPERTY(QColor textColor READ textColor CONSTANT)

 public:
  ElidedLabel(const QString& text, const QFont& font, const QColor& color,
              QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  const QColor& textColor() const { return color_; }
  QString fullText() const override { return text_; }
  QString shownText() const override;
  QSize neededSize() const override { return sizeHint(); }
  std::optional<Drawn> drawn() const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  QString text_;
  QColor color_;
  // The widths of the text and of an ellipsis in the font, measured once: a layout pass
  // asks the hints many times.
  mutable int textWidth_ = -1;
  mutable int ellipsisWidth_ = -1;
  // What shows at the width it had last: cutting the text shapes it once more.
  mutable QString shown_;
  mutable int shownWidth_ = -1;
};

// A row body's text laid out at one width: its paragraphs, shaped and broken into lines
// as a text document over the body style would break them, at most `maxLines` of them.
struct BodyLines;

// A row body: the styled text over the body style (13.5 pt, white at 0.92), wrapped to the
// width it is given, at most `maxLines` lines.
class BodyText : public QWidget, public PaintedText {
  Q_OBJECT
 public:
  BodyText(const StyledText& text, int maxLines, QWidget* parent = nullptr);
  ~BodyText() override;
  QString plainText() const;
  QString fullText() const override { return plainText(); }
  // What its lines show: the whole text, or the part that fits `maxLines` ending in "…".
  QString shownText() const override;
  // Its lines (at most `maxLines`) at the width it has.
  QSize neededSize() const override { return {width(), heightForWidth(width())}; }
  std::optional<Drawn> drawn() const override;
  // The width its row will give it, for a size asked before it has one: each other width
  // lays the whole text out once more.
  void setExpectedWidth(int width) { expectedWidth_ = width; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const BodyLines& linesAt(int width) const;
  static QString textKey(const StyledText& text, int maxLines);

  StyledText text_;
  int maxLines_;
  // Its text's part of the shared layouts' keys, spelled out once (it is most of the key).
  mutable QString textKey_;
  int expectedWidth_ = 380;
  // Its text laid out at each width asked (a layout pass asks a few widths over and over),
  // shared with the bodies showing the same text at that width: every summon builds the
  // same rows again.
  mutable std::map<int, std::shared_ptr<const BodyLines>> lines_;
};

// Fades the widget it lies over towards the ground under it, painted by hand: a graphics
// effect on a card would nest inside the drawer's own, and Qt cannot paint nested effects
// (the widget under it draws nothing at all). A sibling of that widget, kept on its
// geometry and above it; the widget's "opacity" property says how much of it shows.
class Veil : public QWidget {
  Q_OBJECT
 public:
  // `ground`: what the card is painted on (the drawer is black).
  explicit Veil(QWidget* over, QColor ground = Qt::black);
  // 1: the widget shows fully (no veil); 0: only the ground shows.
  void setShown(double shown);
  double shown() const { return shown_; }
  void setGround(const QColor& ground);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow();

  QWidget* over_;
  QColor ground_;
  double shown_ = 1;
};

}  // namespace lumo
