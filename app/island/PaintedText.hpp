#pragma once
// What a widget that draws its own text tells the preview run's layout check, which cannot
// read painted glyphs: the whole text, the part drawn now, and the room the whole needs.
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class QFontMetrics;
class QLabel;
class QWidget;

namespace lumo {

class PaintedText {
 public:
  virtual ~PaintedText() = default;
  virtual QString fullText() const = 0;
  // Ends in "…" (or holds one) when the widget elides.
  virtual QString shownText() const { return fullText(); }
  // The size that shows the whole text.
  virtual QSize neededSize() const = 0;

  // What a widget that wraps, caps its lines or elides drew at the size it has, for the
  // check to hold against its box: its widest line (margins included; wider than the widget,
  // a line ran out of it and was cut), and whether it left lines of its text out and then
  // marked the cut with an "…".
  struct Drawn {
    int widestLine = 0;
    bool droppedLines = false;
    bool ellipsis = false;
  };
  virtual std::optional<Drawn> drawn() const { return std::nullopt; }
};

// One of several texts a widget paints in boxes of its own (a list whose rows a delegate
// draws): the same three things, with the box it is drawn in, in the widget's coordinates,
// whether the whole text is reachable elsewhere (the row's tooltip or accessible name), and
// the colour it is drawn in (none: not read by the contrast rule).
struct PaintedLine {
  QString fullText;
  QString shownText;
  QSize neededSize;
  QRect box;
  bool wholeReachable = false;
  QColor color = QColor();
};

class PaintedLines {
 public:
  virtual ~PaintedLines() = default;
  // The texts drawn now, those out of sight left out.
  virtual std::vector<PaintedLine> paintedLines() const = 0;
};

// `text` cut on the right with an ellipsis to `width`, at the end of a word where the cut
// would fall inside one after the first ("— integ…" reads as a word of its own); the text
// itself when it fits.
QString elideAtWord(const QFontMetrics& metrics, const QString& text, int width);

// Shows `full` in the label, cut with an ellipsis to `width` (at a word's end, cut right); once
// cut, the whole text stays reachable as the label's tooltip and accessible name, and the check can
// tell the cut from an ellipsis the text itself holds.
void setElidedText(QLabel& label, const QString& full, int width,
                   Qt::TextElideMode mode = Qt::ElideRight);
// A painted widget's whole text kept reachable the same way, while `shown` is cut.
void keepFullTextReachable(QWidget& widget, const QString& full, const QString& shown);

}  // namespace lumo
