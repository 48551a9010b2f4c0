#include "app/island/PaintedText.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QTextBoundaryFinder>

namespace lumo {

void keepFullTextReachable(QWidget& widget, const QString& full, const QString& shown) {
  widget.setProperty("fullText", full);
  widget.setAccessibleName(full);
  widget.setToolTip(shown == full ? QString() : full);
}

namespace {

// Left at the end of a word cut short: a space, a dash or an opening bracket before the "…"
// would read as if the text ended there.
bool trailsOff(QChar c) {
  return c.isSpace() || c.category() == QChar::Punctuation_Dash ||
         c.category() == QChar::Punctuation_Open || c.category() == QChar::Punctuation_Other;
}

}  // namespace

QString elideAtWord(const QFontMetrics& metrics, const QString& text, int width) {
  const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
  constexpr QChar kEllipsis(0x2026);
  // A text of several variants (split by U+009C) is eliding's to pick from.
  if (shown == text || text.contains(QChar(0x9c)) || !shown.endsWith(kEllipsis)) return shown;
  const qsizetype kept = shown.size() - 1;
  if (kept <= 0 || kept >= text.size() || !text.startsWith(shown.left(kept))) return shown;
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  words.setPosition(kept);
  if (words.isAtBoundary()) return shown;
  // Back to the end of the word before; the first word is cut rather than dropped whole.
  qsizetype end = words.toPreviousBoundary();
  while (end > 0 && trailsOff(text[end - 1])) --end;
  const qsizetype firstWordEnd = [&text] {
    QTextBoundaryFinder first(QTextBoundaryFinder::Word, text);
    while (first.toNextBoundary() >= 0) {
      if (first.boundaryReasons() & QTextBoundaryFinder::EndOfItem) return first.position();
    }
    return text.size();
  }();
  if (end < firstWordEnd) return shown;
  return text.left(end) + kEllipsis;
}

void setElidedText(QLabel& label, const QString& full, int width, Qt::TextElideMode mode) {
  const QString shown = mode == Qt::ElideRight ? elideAtWord(label.fontMetrics(), full, width)
                                               : label.fontMetrics().elidedText(full, mode, width);
  label.setText(shown);
  keepFullTextReachable(label, full, shown);
}

}  // namespace lumo
