#include "app/cards/CardLabels.hpp"

#include <QEvent>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <optional>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include "app/cards/ClickView.hpp"
#include "app/island/Palette.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/island/TypeScale.hpp"

namespace lumo {

QFont cardFont(TypeStep step, QFont::Weight weight, bool italic) {
  return TypeScale::font(step, weight, italic);
}

QFont smallCapsFont(TypeStep step) { return cardFont(step, QFont::DemiBold); }

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  return plainLabel(new QLabel(parent), text, font, color);
}

QLabel* plainLabel(QLabel* label, const QString& text, const QFont& font, const QColor& color) {
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  // Inside a button a label would draw in the button's text role otherwise.
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

QStringList lineTexts(const QWidget& card) {
  QStringList out;
  for (auto* w : card.findChildren<QWidget*>("line")) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      out << label->text();
    } else {
      out << w->accessibleName();
    }
  }
  return out;
}

// Every letter a capital at the small size: mixed-case text drawn with only its capitals
// shrunk reads as "ɪs this real?". Laid out once per text and step for every label that
// shows it: the same company names and section headers come back on every summon.
std::shared_ptr<const QTextLayout> smallCapsLine(const QString& text, TypeStep step) {
  static QHash<QString, std::shared_ptr<const QTextLayout>> shaped;
  const QFont font = smallCapsFont(step);
  const QString key = fontKey(font) + u'\x1f' + text;
  if (auto known = shaped.value(key)) return known;
  if (shaped.size() >= 512) shaped.clear();  // kept small; the texts in use come back at once
  auto layout = std::make_shared<QTextLayout>(text.toUpper(), font);
  const QString upper = layout->text();
  QTextCharFormat small;
  small.setFontPointSize(TypeScale::points(TypeScale::size(step) * 0.8));
  QList<QTextLayout::FormatRange> runs;
  for (qsizetype at = 0; at < upper.size();) {
    qsizetype end = at;
    const bool letters = upper[at].isLetter();
    while (end < upper.size() && upper[end].isLetter() == letters) ++end;
    if (letters) runs.append({static_cast<int>(at), static_cast<int>(end - at), small});
    at = end;
  }
  layout->setFormats(runs);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(upper.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  layout->createLine().setPosition(QPointF(0, 0));
  layout->endLayout();
  shaped.insert(key, layout);
  return layout;
}

QSize smallCapsSize(const QTextLayout& layout) {
  const QTextLine line = layout.lineAt(0);
  return {static_cast<int>(std::ceil(line.naturalTextWidth())),
          static_cast<int>(std::ceil(line.height()))};
}

SmallCapsLabel::SmallCapsLabel(const QString& text, TypeStep step, const QColor& color,
                               QWidget* parent)
    : QWidget(parent), text_(text), color_(color), layout_(smallCapsLine(text, step)) {
  setAccessibleName(text);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

SmallCapsLabel::~SmallCapsLabel() = default;

QSize SmallCapsLabel::sizeHint() const { return smallCapsSize(*layout_); }

QSize SmallCapsLabel::minimumSizeHint() const { return sizeHint(); }

void SmallCapsLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Centred in its height, as its neighbours' lines are: a header line made taller by its
  // controls would otherwise leave the capitals standing above the chip's caption.
  painter.setPen(color_);
  layout_->draw(&painter, QPointF(0, (height() - layout_->lineAt(0).height()) / 2));
}

PaintedLabel::PaintedLabel(const QString& text, const QFont& font, const QColor& color,
                           QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label));
  setFont(font);
  setAccessibleName(text);
}

void PaintedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  lines_.clear();
  setAccessibleName(text);
  changed();
}

void PaintedLabel::setAlignment(Qt::Alignment alignment) {
  // As a label takes it: a side left out is the top, or the left.
  alignment &= Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
  if (alignment == alignment_) return;
  alignment_ = alignment;
  changed();
}

void PaintedLabel::setWordWrap(bool wrap) {
  if (wrap == wrap_) return;
  wrap_ = wrap;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(wrap);
  setSizePolicy(policy);
  changed();
}

void PaintedLabel::changed() {
  updateGeometry();
  update();
}

void PaintedLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) lines_.clear();
  QWidget::changeEvent(event);
}

const QTextLayout& PaintedLabel::linesAt(int width) const {
  auto& lines = lines_[width];
  if (!lines) {
    lines = width < 0 ? sharedTextLines(text_, font(), this)
                      : sharedWrappedLines(text_, font(), this, width);
  }
  return *lines;
}

// The box a label's text takes in a rectangle `width` wide from the origin, as a label
// measures it: whole pixels around the lines placed at the flags' side.
QSize PaintedLabel::textBounds(int width, Qt::Alignment flags) const {
  const QTextLayout& lines = linesAt(wrap_ ? std::max(0, width) : -1);
  const QSizeF size = lines.text().isEmpty() ? QSizeF(0, 0) : textLinesExtent(lines);
  constexpr qreal kHeight = 2000;
  const qreal x = flags & Qt::AlignRight ? width - size.width() : 0;
  const qreal y = flags & Qt::AlignBottom ? kHeight - size.height() : 0;
  return QRectF(x, y, size.width(), size.height()).toAlignedRect().size();
}

QSize PaintedLabel::sizeForWidth(int width) const {
  // Never narrower than it may be: a label of a fixed width is measured at that width.
  if (minimumWidth() > 0) width = std::max(width, minimumWidth());
  const QMargins margins = contentsMargins();
  const int sides = margins.left() + margins.right();
  const QFontMetrics metrics = fontMetrics();
  // A label that never held text asks the room of one character.
  if (text_.isEmpty()) {
    return (QSize(metrics.averageCharWidth(), metrics.lineSpacing()) +
            QSize(sides, margins.top() + margins.bottom()))
        .expandedTo(minimumSize());
  }
  // Measured without centring, as a label does: halving would round.
  const Qt::Alignment flags =
      QStyle::visualAlignment(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight,
                              alignment_) &
      ~(Qt::AlignVCenter | Qt::AlignHCenter);
  const bool tryWidth = width < 0 && wrap_;
  if (tryWidth)
    width = std::min(metrics.averageCharWidth() * 80, maximumSize().width());
  else if (width < 0)
    width = 2000;
  width -= sides;
  QSize bounds = textBounds(width, flags);
  if (tryWidth && bounds.height() < 4 * metrics.lineSpacing() && bounds.width() > width / 2)
    bounds = textBounds(width / 2, flags);
  if (tryWidth && bounds.height() < 2 * metrics.lineSpacing() && bounds.width() > width / 4)
    bounds = textBounds(width / 4, flags);
  return (bounds + QSize(sides, margins.top() + margins.bottom())).expandedTo(minimumSize());
}

QSize PaintedLabel::sizeHint() const { return sizeForWidth(-1); }

QSize PaintedLabel::minimumSizeHint() const {
  // The height of one line, and the widest word when it wraps, as a label asks: a layout
  // that gives it less makes it break inside its words, which only a word wider than all
  // the room there is should need.
  const int height = std::min(sizeForWidth(QWIDGETSIZE_MAX).height(), sizeHint().height());
  if (!wrap_ || text_.isEmpty() || minimumWidth() > 0) return {sizeForWidth(0).width(), height};
  const QMargins margins = contentsMargins();
  const QTextLayout& words = *sharedWrappedLines(text_, font(), this, 0, false);
  return {static_cast<int>(std::ceil(textLinesExtent(words).width())) + margins.left() +
              margins.right(),
          height};
}

int PaintedLabel::heightForWidth(int width) const {
  if (text_.isEmpty()) return QWidget::heightForWidth(width);
  return sizeForWidth(width).height();
}

QSize PaintedLabel::neededSize() const {
  return wrap_ ? QSize(width(), heightForWidth(width())) : sizeHint();
}

std::optional<PaintedText::Drawn> PaintedLabel::drawn() const {
  if (text_.isEmpty()) return std::nullopt;
  const QRect box = contentsRect();
  const QTextLayout& lines = linesAt(wrap_ ? box.width() : -1);
  const QMargins margins = contentsMargins();
  Drawn out;
  out.widestLine = static_cast<int>(std::ceil(textLinesExtent(lines).width())) + margins.left() +
                   margins.right();
  // A line whose glyphs fall below the box is cut away whole or in part, with no sign.
  for (int i = 0; i < lines.lineCount(); ++i) {
    const QTextLine line = lines.lineAt(i);
    if (line.y() + line.ascent() + line.descent() > box.height() + 1) out.droppedLines = true;
  }
  return out;
}

void PaintedLabel::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  const QRect box = contentsRect();
  QPainter painter(this);
  painter.setPen(color_);
  drawTextLines(painter, linesAt(wrap_ ? box.width() : -1), box, alignment_);
}

// Every summon makes the same dates again, and measuring one shapes it.
int sharedAdvance(const QString& text, const QFont& font, const QWidget& widget) {
  static QHash<QString, int> widths;
  const QString key =
      fontKey(font) + u'\x1f' + QString::number(widget.logicalDpiY()) + u'\x1f' + text;
  if (const auto known = widths.constFind(key); known != widths.constEnd()) return *known;
  if (widths.size() >= 512) widths.clear();  // kept small; the texts in use come back at once
  const int width = QFontMetrics(font, &widget).horizontalAdvance(text);
  widths.insert(key, width);
  return width;
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color,
                         QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  setFont(font);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ElidedLabel::sizeHint() const {
  if (textWidth_ < 0) textWidth_ = sharedAdvance(text_, font(), *this);
  return {textWidth_ + 1, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  if (ellipsisWidth_ < 0) ellipsisWidth_ = sharedAdvance(QStringLiteral("…"), font(), *this);
  return {std::min(sizeHint().width(), ellipsisWidth_ + 1), fontMetrics().height()};
}

QString ElidedLabel::shownText() const {
  if (shownWidth_ != width()) {
    // A text with room to spare is shown whole, as eliding would show it: its rounded
    // width plus one is past its exact width, so nothing is cut (and nothing shaped again).
    // A text of several variants (split by U+009C) is left to eliding, which picks one.
    shown_ = sizeHint().width() <= width() && !text_.contains(QChar(0x9c))
                 ? text_
                 : elideAtWord(fontMetrics(), text_, width());
    shownWidth_ = width();
  }
  return shown_;
}

std::optional<PaintedText::Drawn> ElidedLabel::drawn() const {
  const QString shown = shownText();
  if (shown.isEmpty()) return std::nullopt;
  return Drawn{sharedAdvance(shown, font(), *this), false, shown != text_};
}

void ElidedLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) textWidth_ = ellipsisWidth_ = shownWidth_ = -1;
  QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  const QString shown = shownText();
  if (shown.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(color_);
  // Shaped once per text and font: the same dates come back on every summon. On the left
  // whatever the text's direction, as the painter's own text is.
  drawTextLines(painter, *sharedTextLines(shown, font(), this), rect(),
                Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
}

// What a body shows: its paragraphs, each shaped and broken into lines at one width, placed
// one under the other as a text document over the body style would place them.
struct BodyLines {
  std::vector<std::unique_ptr<QTextLayout>> paragraphs;
  QString plainText;
  // The bottom of its last line within `maxLines`, rounded up.
  int height = 0;
  // Where the "…" of a text cut at its last line is drawn (its left edge on the line's
  // baseline), and what shows up to there; none when the whole text is shown.
  std::optional<QPointF> ellipsisAt;
  QString shownText;
  // The right edge of its widest line, the "…" included.
  int widest = 0;
};

namespace {

// UTF-16 position of a UTF-8 byte offset, as the document's runs are placed (the text is
// valid UTF-8).
int utf16At(const std::string& text, std::size_t byte) {
  return static_cast<int>(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(byte, text.size()))).size());
}

// Where a text document would break the text into paragraphs: at a line feed, a carriage
// return (with the line feed after it, as one), a paragraph separator and the frame marks.
bool breaksParagraph(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
         c == QChar(0xfdd1);
}

// One paragraph of a body: its text, and where it starts counted as the document counts
// its positions (a "\r\n" before it is one position there).
struct Paragraph {
  QString text;
  int documentAt = 0;
};

std::vector<Paragraph> paragraphsOf(const QString& text) {
  std::vector<Paragraph> out;
  int start = 0, documentStart = 0, pairs = 0;
  for (int i = 0; i < text.size(); ++i) {
    if (!breaksParagraph(text[i])) continue;
    out.push_back({text.mid(start, i - start), documentStart});
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      ++i;
      ++pairs;
    }
    start = i + 1;
    documentStart = start - pairs;
  }
  out.push_back({text.mid(start), documentStart});
  return out;
}

// The body style: what a row body's text takes outside its own runs.
QTextCharFormat bodyFormat() {
  QTextCharFormat f;
  f.setFont(cardFont(TypeStep::body));
  f.setForeground(Palette::white(0.92));
  return f;
}

// The formats of one paragraph, none overlapping: each position takes the last run over
// it, or the body style (a later run replaces an earlier one whole, as in the document).
QList<QTextLayout::FormatRange> paragraphFormats(const std::vector<QTextCharFormat>& runFormats,
                                                 const std::vector<std::pair<int, int>>& runs,
                                                 const QTextCharFormat& base, int from,
                                                 int length) {
  std::vector<int> owner(static_cast<std::size_t>(length), -1);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const int begin = std::max(runs[r].first, from), end = std::min(runs[r].second, from + length);
    for (int i = begin; i < end; ++i)
      owner[static_cast<std::size_t>(i - from)] = static_cast<int>(r);
  }
  QList<QTextLayout::FormatRange> out;
  for (int at = 0; at < length;) {
    int end = at;
    while (end < length &&
           owner[static_cast<std::size_t>(end)] == owner[static_cast<std::size_t>(at)])
      ++end;
    const int r = owner[static_cast<std::size_t>(at)];
    out.append({at, end - at, r < 0 ? base : runFormats[static_cast<std::size_t>(r)]});
    at = end;
  }
  return out;
}

std::shared_ptr<const BodyLines> layBodyOut(const StyledText& styled, int maxLines, int width) {
  auto lines = std::make_shared<BodyLines>();
  const QString text = QString::fromStdString(styled.text);
  const QTextCharFormat base = bodyFormat();
  const QFont font = cardFont(TypeStep::body);
  std::vector<QTextCharFormat> runFormats;
  // Placed as the document places them: at their offsets in the text counted as the
  // document counts its positions (where a "\r\n" is one).
  std::vector<std::pair<int, int>> runs;
  for (const auto& run : styled.runs) {
    runFormats.push_back(styledRunFormat(run.style));
    runs.emplace_back(utf16At(styled.text, run.begin), utf16At(styled.text, run.end));
  }
  const auto paragraphs = paragraphsOf(text);
  QStringList plain;
  QStringList drawn;
  double y = 0, bottom = 0;
  int shown = 0;
  // Whether anything is left to show after paragraph `p`'s first `upTo` code units.
  const auto moreAfter = [&paragraphs](std::size_t p, int upTo) {
    if (!paragraphs[p].text.mid(upTo).trimmed().isEmpty()) return true;
    for (std::size_t q = p + 1; q < paragraphs.size(); ++q)
      if (!paragraphs[q].text.trimmed().isEmpty()) return true;
    return false;
  };
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    const Paragraph& paragraph = paragraphs[p];
    plain << paragraph.text;
    if (shown >= maxLines) continue;
    auto layout = std::make_unique<QTextLayout>(paragraph.text, font);
    layout->setFormats(paragraphFormats(runFormats, runs, base, paragraph.documentAt,
                                        static_cast<int>(paragraph.text.size())));
    // Each paragraph takes its own direction from its first strong letter, and a
    // right-to-left one lines up on the right.
    const bool rtl = paragraph.text.isRightToLeft();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->setPosition(QPointF(0, y));
    const double top = y;
    const bool first = lines->paragraphs.empty();
    layout->beginLayout();
    for (int n = 0; shown < maxLines; ++n) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      // The hanging indent, a left margin on every line with the whole text's first line
      // pulled back by it: to the left edge, or (right to left) past the right one.
      const double indent = styled.hangingIndent;
      const bool pulledBack = first && n == 0;
      const double lineWidth = std::max(0.0, width - (pulledBack ? 0 : indent));
      line.setLineWidth(lineWidth);
      line.setPosition(QPointF(pulledBack && !rtl ? 0 : indent, y - top));
      const int lineEnd = line.textStart() + line.textLength();
      if (shown + 1 == maxLines && moreAfter(p, lineEnd)) {
        // The last line a body may show, with text left over: it makes room for a "…", so
        // a cut never reads as the end of the text.
        const double ellipsis = QFontMetricsF(font).horizontalAdvance(QChar(0x2026));
        line.setLineWidth(std::max(0.0, lineWidth - ellipsis));
        const double x = rtl ? line.x() + line.width() - line.naturalTextWidth() - ellipsis
                             : line.x() + line.naturalTextWidth();
        lines->ellipsisAt = QPointF(x, y + line.ascent());
        lines->widest = std::max(lines->widest, static_cast<int>(std::ceil(x + ellipsis)));
        drawn << paragraph.text.left(line.textStart() + line.textLength()).trimmed() +
                     QChar(0x2026);
      } else if (line.textStart() + line.textLength() >= paragraph.text.size()) {
        drawn << paragraph.text;
      }
      lines->widest =
          std::max(lines->widest, static_cast<int>(std::ceil(line.x() + line.naturalTextWidth())));
      bottom = y + line.height();
      // The document's line distance: the line's height rounded up, plus the spacing.
      y += std::ceil(line.ascent() + line.descent() + line.leading()) + styled.lineSpacing;
      ++shown;
    }
    layout->endLayout();
    lines->paragraphs.push_back(std::move(layout));
  }
  lines->plainText = plain.join(u'\n');
  for (QChar& c : lines->plainText) {
    if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u'\n';
    if (c == QChar::Nbsp) c = u' ';
  }
  lines->height = static_cast<int>(std::ceil(bottom));
  if (lines->ellipsisAt) {
    lines->shownText = drawn.join(u'\n');
    for (QChar& c : lines->shownText) {
      if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u'\n';
      if (c == QChar::Nbsp) c = u' ';
    }
  }
  return lines;
}

}  // namespace

// What tells one body's text from another's: everything but the font and the width.
QString BodyText::textKey(const StyledText& text, int maxLines) {
  QString key = QString::number(maxLines) + u'\x1f' + QString::number(text.lineSpacing) + u'\x1f' +
                QString::number(text.hangingIndent);
  for (const auto& run : text.runs) {
    const auto& s = run.style;
    const auto field = [&key](const QString& value) { key += value + u','; };
    key += u'\x1f';
    field(QString::number(run.begin));
    field(QString::number(run.end));
    field(QString::number(s.pointSize));
    field(QString::number(static_cast<int>(s.weight)));
    field(QString::number(static_cast<int>(s.color)));
    field(QString::number(s.monospacedDigits));
    field(QString::number(s.strikethrough));
  }
  key += u'\x1e' + QString::fromStdString(text.text);
  return key;
}

namespace {

// Laid out once per text and width for every body that shows it: the same rows come back
// on every summon, and a document built and laid out per row was most of a row's cost.
std::shared_ptr<const BodyLines> sharedBodyLines(const StyledText& text, const QString& textKey,
                                                 int maxLines, int width) {
  static QHash<QString, std::shared_ptr<const BodyLines>> laidOut;
  const QString key =
      fontKey(cardFont(TypeStep::body)) + u'\x1f' + QString::number(width) + u'\x1f' + textKey;
  if (auto known = laidOut.value(key)) return known;
  if (laidOut.size() >= 256) laidOut.clear();  // kept small; the texts in use come back at once
  auto lines = layBodyOut(text, maxLines, width);
  laidOut.insert(key, lines);
  return lines;
}

}  // namespace

BodyText::BodyText(const StyledText& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(maxLines) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

BodyText::~BodyText() = default;

const BodyLines& BodyText::linesAt(int width) const {
  auto& lines = lines_[width];
  if (!lines) {
    if (textKey_.isEmpty()) textKey_ = textKey(text_, maxLines_);
    lines = sharedBodyLines(text_, textKey_, maxLines_, width);
  }
  return *lines;
}

QString BodyText::plainText() const { return linesAt(expectedWidth_).plainText; }

QString BodyText::shownText() const {
  const BodyLines& lines =
      linesAt(testAttribute(Qt::WA_Resized) && width() > 0 ? width() : expectedWidth_);
  return lines.ellipsisAt ? lines.shownText : lines.plainText;
}

int BodyText::heightForWidth(int width) const { return linesAt(width).height; }

std::optional<PaintedText::Drawn> BodyText::drawn() const {
  const BodyLines& lines = linesAt(width());
  // Lines below its height are cut away with no "…", whatever the last one it may show ends in.
  const bool below = lines.height > height() + 1;
  const bool cut = lines.ellipsisAt.has_value();
  return Drawn{lines.widest, cut || below, cut && !below};
}

QSize BodyText::sizeHint() const {
  // Before its first geometry a widget is 100 wide, a width no row gives its body.
  const int width =
      testAttribute(Qt::WA_Resized) && this->width() > 0 ? this->width() : expectedWidth_;
  return {width, heightForWidth(width)};
}

void BodyText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const BodyLines& lines = linesAt(width());
  const QRect shown(0, 0, width(), lines.height);
  // Cut below the last line only when the body is taller than its lines: a clip of its own
  // sends every glyph down the raster engine's clipped path, and its own edge cuts the same.
  if (height() > lines.height) painter.setClipRect(shown);
  painter.setPen(Palette::white(0.92));
  for (const auto& paragraph : lines.paragraphs) paragraph->draw(&painter, QPointF(), {}, shown);
  if (lines.ellipsisAt) {
    const QFont font = cardFont(TypeStep::body);
    painter.setFont(font);
    painter.drawText(*lines.ellipsisAt, QString(QChar(0x2026)));
  }
}

Veil::Veil(QWidget* over, QColor ground)
    : QWidget(over->parentWidget()), over_(over), ground_(std::move(ground)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setProperty("overlays", true);
  over_->setProperty("opacity", 1.0);
  over_->installEventFilter(this);
  hide();
}

void Veil::setShown(double shown) {
  shown_ = std::clamp(shown, 0.0, 1.0);
  over_->setProperty("opacity", shown_);
  follow();
  update();
}

void Veil::setGround(const QColor& ground) {
  if (ground == ground_) return;
  ground_ = ground;
  update();
}

void Veil::follow() {
  setGeometry(over_->geometry());
  setVisible(over_->isVisibleTo(parentWidget()) && shown_ < 1);
  raise();
}

bool Veil::eventFilter(QObject* watched, QEvent* event) {
  if (watched == over_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        follow();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Veil::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor veil = ground_;
  veil.setAlphaF(static_cast<float>((1 - shown_) * ground_.alphaF()));
  p.fillRect(rect(), veil);
}

}  // namespace lumo
