#include "app/cards/ClickView.hpp"

#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "app/island/Palette.hpp"

namespace lumo {

ClickView::ClickView(std::function<void()> onClick, QWidget* parent)
    : QAbstractButton(parent), onClick_(std::move(onClick)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // The mouse acts on the press below; the accessibility press arrives as click().
  connect(this, &QAbstractButton::clicked, this, [this] { press(); });
}

TextClickView* ClickView::withText(const QString& text, const QFont& font, const QColor& color,
                                   QSize size, std::function<void()> onClick, QWidget* parent) {
  auto* button = new TextClickView(text, font, color, std::move(onClick), parent);
  button->setFixedSize(size.isValid() ? size : button->textSize());
  return button;
}

// A button of a fixed size is that size: a layout asks both hints of every item.
QSize ClickView::sizeHint() const {
  if (minimumSize() == maximumSize()) return minimumSize();
  return QAbstractButton::sizeHint();
}

QSize ClickView::minimumSizeHint() const {
  if (minimumSize() == maximumSize()) return minimumSize();
  return QAbstractButton::minimumSizeHint();
}

void ClickView::press() {
  Q_EMIT acted();  // before the action, which may delete this button
  if (onClick_) {
    const auto action = onClick_;  // the action may delete this button
    action();
  }
}

void ClickView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  press();
}

void ClickView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ClickView::takeKeyboardFocus() { setFocusPolicy(Qt::TabFocus); }

void ClickView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Once per press: a held key repeats nothing.
    event->accept();
    if (!event->isAutoRepeat()) press();
    return;
  }
  // Every other key goes on to the card's own keys.
  event->ignore();
}

void ClickView::keyReleaseEvent(QKeyEvent* event) {
  // QAbstractButton would click again on the Space's release.
  event->ignore();
}

void ClickView::focusInEvent(QFocusEvent* event) {
  update();
  QAbstractButton::focusInEvent(event);
}

void ClickView::focusOutEvent(QFocusEvent* event) {
  update();
  QAbstractButton::focusOutEvent(event);
}

void ClickView::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  // The keyboard's place: a rounded ring inside the button's edge, in the accent.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = std::min(ring.height(), ring.width()) / 2;
  QPainterPath path;
  path.addRoundedRect(ring, radius, radius);
  painter.setPen(QPen(Palette::focusRing(), 2));
  painter.drawPath(path);
}

TextClickView::TextClickView(const QString& text, const QFont& font, const QColor& color,
                             std::function<void()> onClick, QWidget* parent)
    : ClickView(std::move(onClick), parent), text_(text), shown_(text), color_(color) {
  setFont(font);
  setAccessibleName(text);
}

void TextClickView::setAlignment(Qt::Alignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  update();
}

void TextClickView::setTextMargins(const QMargins& margins) {
  if (margins == margins_) return;
  margins_ = margins;
  updateGeometry();
  update();
}

void TextClickView::elideTo(int width) {
  // A whole one-line text that fits stays whole, as eliding would leave it: its exact width,
  // rounded up, is within `width` (and it is already shaped). A text of several variants
  // (split by U+009C) is left to eliding, which picks one.
  if (shown_ == text_ && !text_.contains(QChar(0x9c)) && shaped().lineCount() == 1 &&
      std::ceil(textLinesExtent(shaped()).width()) <= width)
    return;
  const QString shown = elideAtWord(fontMetrics(), text_, width);
  if (shown != text_ && !toolTip().contains(text_) && !accessibleName().contains(text_))
    setToolTip(text_);
  if (shown == shown_) return;
  if (shown_ == text_) neededSize_ = textSize();
  shown_ = shown;
  reshape();
}

void TextClickView::reshape() {
  layout_.reset();
  updateGeometry();
  update();
}

void TextClickView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
    layout_.reset();
    neededSize_ = QSize();
  }
  ClickView::changeEvent(event);
}

namespace {

// Laid out as QPainter::drawText lays out a label's text, so the glyphs land where a
// label's would: carriage returns as spaces, breaks as line separators, tabs at a label's
// stops, each line `lineWidth` wide (unbounded when negative) on whole pixels below the one
// before, leading between them.
std::shared_ptr<const QTextLayout> layOut(const QString& shown, const QFont& font,
                                          const QPaintDevice* device, qreal lineWidth = -1,
                                          bool breakWords = true) {
  QString text = shown;
  for (QChar& c : text) {
    if (c == u'\r') c = u' ';
    if (c == u'\n') c = QChar::LineSeparator;
  }
  auto layout = std::make_shared<QTextLayout>(text, font, device);
  QTextOption option;
  option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);  // placed in the box when drawn, not by the layout
  // A text on lines of their own keeps the spaces it ends with, as an unwrapped label's.
  if (lineWidth < 0) option.setFlags(option.flags() | QTextOption::IncludeTrailingSpaces);
  // A word longer than the line (a compound company name, a path) breaks inside itself: a
  // label would let it run past its box, where it is cut with no sign.
  else if (breakWords)
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  if (text.contains(u'\t'))
    option.setTabStopDistance(qRound(QFontMetricsF(layout->font()).horizontalAdvance(u'x') * 8));
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  qreal height = 0;
  std::optional<qreal> leading;  // asked only of a second line: a metrics object costs
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(lineWidth < 0 ? 0x01000000 : lineWidth);
    if (line.lineNumber() > 0) {
      if (!leading) leading = QFontMetricsF(layout->font()).leading();
      height = std::ceil(height + *leading);
    }
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();  // unrounded, unlike line.height()
  }
  layout->endLayout();
  return layout;
}

}  // namespace

QString fontKey(const QFont& font) {
  // Equal fonts have equal keys; the fonts a card draws in share their data, so the
  // comparison is mostly a pointer's.
  static std::vector<std::pair<QFont, QString>> known;
  for (const auto& [f, key] : known)
    if (f == font) return key;
  if (known.size() >= 32) known.clear();  // the fonts in use come back at once
  known.emplace_back(font, font.key());
  return known.back().second;
}

// The shaped lines of every text button and short label, by text, font and resolution: a
// card shows the same few controls and dates on every row, and each summon builds them anew.
std::shared_ptr<const QTextLayout> sharedTextLines(const QString& shown, const QFont& font,
                                                   const QPaintDevice* device) {
  static QHash<QString, std::shared_ptr<const QTextLayout>> shaped;
  const QString key =
      fontKey(font) + u'\x1f' + QString::number(device->logicalDpiY()) + u'\x1f' + shown;
  if (auto known = shaped.value(key)) return known;
  if (shaped.size() >= 512) shaped.clear();  // kept small; the texts in use come back at once
  auto layout = layOut(shown, font, device);
  shaped.insert(key, layout);
  return layout;
}

std::shared_ptr<const QTextLayout> sharedWrappedLines(const QString& text, const QFont& font,
                                                      const QPaintDevice* device, int width,
                                                      bool breakWords) {
  static QHash<QString, std::shared_ptr<const QTextLayout>> wrapped;
  const QString key = fontKey(font) + u'\x1f' + QString::number(device->logicalDpiY()) + u'\x1f' +
                      QString::number(width) + (breakWords ? u'\x1f' : u'\x1e') + text;
  if (auto known = wrapped.value(key)) return known;
  if (wrapped.size() >= 256) wrapped.clear();  // kept small; the texts in use come back at once
  auto layout = layOut(text, font, device, std::max(0, width), breakWords);
  wrapped.insert(key, layout);
  return layout;
}

QSizeF textLinesExtent(const QTextLayout& layout) {
  qreal width = 0;
  for (int i = 0; i < layout.lineCount(); ++i)
    width = std::max(width, layout.lineAt(i).naturalTextWidth());
  if (layout.lineCount() == 0) return {};
  const QTextLine last = layout.lineAt(layout.lineCount() - 1);
  return {width, last.y() + last.ascent() + last.descent()};
}

const QTextLayout& TextClickView::shaped() const {
  if (!layout_) layout_ = sharedTextLines(shown_, font(), this);
  return *layout_;
}

QSizeF TextClickView::extent(const QTextLayout& layout) const {
  if (layout.text().isEmpty()) return QSizeF(0, fontMetrics().height());
  return textLinesExtent(layout);
}

QSize TextClickView::sizeOf(const QTextLayout& layout) const {
  const QSizeF size = extent(layout);
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize TextClickView::textSize() const { return sizeOf(shaped()).grownBy(margins_); }

QSize TextClickView::neededSize() const {
  if (shown_ == text_) return textSize();
  if (!neededSize_.isValid()) {
    neededSize_ = sizeOf(*layOut(text_, font(), this)).grownBy(margins_);
  }
  return neededSize_;
}

QSize TextClickView::sizeHint() const {
  if (minimumSize() == maximumSize()) return minimumSize();
  return textSize();
}

QSize TextClickView::minimumSizeHint() const { return sizeHint(); }

void TextClickView::paintEvent(QPaintEvent* event) {
  ClickView::paintEvent(event);  // the focus ring, under the text
  const QTextLayout& layout = shaped();
  if (layout.text().isEmpty()) return;
  QPainter painter(this);
  painter.setPen(color_);
  drawTextLines(painter, layout, contentsRect().marginsRemoved(margins_), alignment_);
}

namespace {

// The spaces a wrapped right-to-left line ends with: they stand at its left, and a text
// set at the right leaves their room free there, as drawText does (an unwrapped line counts
// them in its advance).
qreal trailingSpacesWidth(const QTextLayout& layout, const QTextLine& line) {
  if (layout.textOption().textDirection() != Qt::RightToLeft ||
      (layout.textOption().flags() & QTextOption::IncludeTrailingSpaces))
    return 0;
  const QString& text = layout.text();
  const int end = line.textStart() + line.textLength();
  int from = end;
  while (from > line.textStart() && (text[from - 1] == u' ' || text[from - 1] == u'\t')) --from;
  if (from == end) return 0;
  return QFontMetricsF(layout.font()).horizontalAdvance(text.mid(from, end - from));
}

}  // namespace

void drawTextLines(QPainter& painter, const QTextLayout& layout, const QRectF& box,
                   Qt::Alignment alignment) {
  const QSizeF size = textLinesExtent(layout);
  const Qt::Alignment align =
      QStyle::visualAlignment(layout.textOption().textDirection(), alignment);
  qreal top = 0;
  if (align & Qt::AlignBottom)
    top = box.height() - size.height();
  else if (align & Qt::AlignVCenter)
    top = (box.height() - size.height()) / 2;
  qreal left = 0;
  if (align & Qt::AlignRight)
    left = box.width() - size.width();
  else if (align & Qt::AlignHCenter)
    left = (box.width() - size.width()) / 2;
  // A text wider or taller than its box is cut at the box, as a label's is.
  const bool cut = !box.contains(QRectF(box.topLeft() + QPointF(left, top), size));
  if (cut) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
  }
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const qreal advance = line.horizontalAdvance();
    qreal x = 0;
    if (align & Qt::AlignRight)
      x = box.width() - advance - trailingSpacesWidth(layout, line);
    else if (align & Qt::AlignHCenter)
      x = (box.width() - advance) / 2;
    line.draw(&painter, box.topLeft() + QPointF(x, top));
  }
  if (cut) painter.restore();
}

}  // namespace lumo
