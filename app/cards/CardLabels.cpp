#include "app/cards/CardLabels.hpp"

#include <QEvent>
#include <QHash>
#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "app/island/Palette.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/island/TypeScale.hpp"

namespace lumo {

QFont cardFont(TypeStep step, QFont::Weight weight, bool italic) {
  return TypeScale::font(step, weight, italic);
}

QFont smallCapsFont(TypeStep step) { return cardFont(step, QFont::DemiBold); }

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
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

namespace {

// Every letter a capital at the small size: mixed-case text drawn with only its capitals
// shrunk reads as "ɪs this real?". Laid out once per text and step for every label that
// shows it: the same company names and section headers come back on every summon.
std::shared_ptr<const QTextLayout> smallCapsLayout(const QString& text, TypeStep step) {
  static QHash<QString, std::shared_ptr<const QTextLayout>> shaped;
  const QFont font = smallCapsFont(step);
  const QString key = font.key() + u'\x1f' + text;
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

}  // namespace

SmallCapsLabel::SmallCapsLabel(const QString& text, TypeStep step, const QColor& color,
                               QWidget* parent)
    : QWidget(parent), text_(text), color_(color), layout_(smallCapsLayout(text, step)) {
  setAccessibleName(text);
  setProperty("textColor", color);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

SmallCapsLabel::~SmallCapsLabel() = default;

QSize SmallCapsLabel::sizeHint() const {
  const QTextLine line = layout_->lineAt(0);
  return {static_cast<int>(std::ceil(line.naturalTextWidth())),
          static_cast<int>(std::ceil(line.height()))};
}

QSize SmallCapsLabel::minimumSizeHint() const { return sizeHint(); }

void SmallCapsLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Centred in its height, as its neighbours' lines are: a header line made taller by its
  // controls would otherwise leave the capitals standing above the chip's caption.
  painter.setPen(color_);
  layout_->draw(&painter, QPointF(0, (height() - layout_->lineAt(0).height()) / 2));
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color,
                         QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  setFont(font);
  setAccessibleName(text);
  setProperty("fullText", text);  // the layout check reads what an elision hides
  setProperty("textColor", color);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ElidedLabel::sizeHint() const {
  if (textWidth_ < 0) textWidth_ = fontMetrics().horizontalAdvance(text_);
  return {textWidth_ + 1, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  if (ellipsisWidth_ < 0) ellipsisWidth_ = fontMetrics().horizontalAdvance(QStringLiteral("…"));
  return {std::min(sizeHint().width(), ellipsisWidth_ + 1), fontMetrics().height()};
}

QString ElidedLabel::shownText() const {
  if (shownWidth_ != width()) {
    shown_ = fontMetrics().elidedText(text_, Qt::ElideRight, width());
    shownWidth_ = width();
  }
  return shown_;
}

void ElidedLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) textWidth_ = ellipsisWidth_ = shownWidth_ = -1;
  QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(color_);
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

namespace {

// The body style: what a row body's text takes outside its own runs.
QTextCharFormat bodyFormat() {
  QTextCharFormat f;
  f.setFont(cardFont(TypeStep::body));
  f.setForeground(Palette::white(0.92));
  return f;
}

}  // namespace

BodyText::BodyText(const StyledText& text, int maxLines, QWidget* parent)
    : QWidget(parent), document_(makeStyledDocument(text, bodyFormat())), maxLines_(maxLines) {
  // The runs keep their own formats; everything else took the body style as it went in.
  document_->setDefaultFont(cardFont(TypeStep::body));
  QTextOption option = document_->defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document_->setDefaultTextOption(option);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

BodyText::~BodyText() = default;

QString BodyText::plainText() const { return document_->toPlainText(); }

int BodyText::heightForWidth(int width) const {
  const auto known = heights_.find(width);
  if (known != heights_.end()) return known->second;
  const int height = layoutHeight(width);
  heights_.emplace(width, height);
  return height;
}

int BodyText::layoutHeight(int width) const {
  // Setting the width lays the whole document out again, even an unchanged width.
  if (document_->textWidth() != width) document_->setTextWidth(width);
  document_->size();  // lays the document out, so the blocks below have their lines
  double height = 0;
  int lines = 0;
  for (QTextBlock block = document_->begin(); block.isValid() && lines < maxLines_;
       block = block.next()) {
    QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount() && lines < maxLines_; ++i, ++lines) {
      const QTextLine line = layout->lineAt(i);
      height = layout->position().y() + line.y() + line.height();
    }
  }
  return static_cast<int>(std::ceil(height));
}

QSize BodyText::sizeHint() const {
  // Before its first geometry a widget is 100 wide, a width no row gives its body.
  const int width =
      testAttribute(Qt::WA_Resized) && this->width() > 0 ? this->width() : expectedWidth_;
  return {width, heightForWidth(width)};
}

void BodyText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (document_->textWidth() != width()) document_->setTextWidth(width());
  painter.setClipRect(QRect(0, 0, width(), heightForWidth(width())));
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, Palette::white(0.92));
  document_->documentLayout()->draw(&painter, context);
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
