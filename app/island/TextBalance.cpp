#include "app/island/TextBalance.hpp"

#include <QFontMetrics>
#include <QRect>
#include <QRegularExpression>
#include <algorithm>

namespace lumo {

int balancedWidth(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  const auto lines = [&](int w) {
    return metrics.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, text).height() /
           std::max(1, metrics.lineSpacing());
  };
  const int wanted = lines(width);
  if (wanted <= 1) return width;
  // Never narrower than its widest word: a word-wrapped measure lets a word run past any
  // width, and a word that fits the full width would be broken inside itself.
  int widestWord = 1;
  for (const QString& word :
       text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
  int low = std::min(width, widestWord), high = width;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (lines(mid) <= wanted) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return high;
}

}  // namespace lumo
