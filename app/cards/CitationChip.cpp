/*
 * Draws a small clickable chip in one of three faces and decides what opening it does. A chip with
 * an activation callback shows a phone glyph and runs that callback; one without it toggles an
 * evidence popover, and may be drawn as a bare magnifier. Mouse and keyboard both end in open().
 * The size hint, the elided text and the painting share the same left and right insets, so they
 * must change together.
 */
#include "app/cards/CitationChip.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/CardPopover.hpp"
#include "app/island/Palette.hpp"
#include "kit/ui-models/EveningReceipt.hpp"

namespace lumo {

namespace {

// Widest caption, in pixels, that the size hint asks for; longer ones are cut by shownText()
// unless the layout gives more room.
constexpr int kMaxCaption = 120;

// Everything scales with the box. A 9 px box gives a radius of 2.7 and, through the lower limit, a
// 1.2 px pen; a 12 px box gives 3.6 and 1.56.
void drawMagnifier(QPainter& p, QRectF box, const QColor& color) {
  const double r = box.width() * 0.3;
  const QPointF c = box.center() - QPointF(box.width() * 0.08, box.height() * 0.08);
  QPen pen(color, std::max(1.2, box.width() * 0.13));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, r, r);
  // The handle starts at 0.72 r on both axes, just past the 45 degree point of the ring (about
  // 0.707 r), so it grows out of the rim.
  p.drawLine(c + QPointF(r * 0.72, r * 0.72), box.bottomRight() - QPointF(1, 1));
  // Three short lines for the text inside the glass.
  QPen thin(color, 1);
  p.setPen(thin);
  for (int i = -1; i <= 1; ++i) {
    const double y = c.y() + i * r * 0.45;
    p.drawLine(QPointF(c.x() - r * 0.5, y), QPointF(c.x() + r * 0.5, y));
  }
}

}  // namespace

// The popover: dark, transient, above its chip.
class EvidencePopover : public CardPopover {
 public:
  EvidencePopover(const QString& caption, const std::optional<JournalCitation>& citation) {
    setFixedWidth(332);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    column->addWidget(new SmallCapsLabel("WHAT LUMO SAW", TypeStep::caption, Palette::white50()));
    QString metaText = caption;
    if (citation) {
      // When the time can't be formatted, the stored string is shown as it is.
      const auto when = monthDayTime(citation->at);
      metaText = QString::fromStdString(citation->app + " \u00b7 " + when.value_or(citation->at));
    }
    column->addWidget(new SmallCapsLabel(metaText, TypeStep::caption, Palette::white62()));
    column->addSpacing(4);
    auto* quote = citation
                      ? plainLabel(QString::fromStdString("\u201c" + citation->quote + "\u201d"),
                                   cardFont(TypeStep::body), Palette::white82())
                      : plainLabel(
                            "The exact captured text for this isn't available \u2014 the journal "
                            "entry may have been pruned or predates deep capture.",
                            cardFont(TypeStep::body), Palette::white50());
    quote->setWordWrap(true);
    // Popover width less the side margins: 332 - 16 - 16 = 300.
    quote->setFixedWidth(300);
    column->addWidget(quote);
    setAccessibleName("WHAT LUMO SAW");
  }
};

// glyphOnly_ tests the onActivate parameter, so it must be initialised before onActivate_ moves
// from it. Members are initialised in declaration order, so the header must keep glyphOnly_ ahead
// of onActivate_.
CitationChip::CitationChip(const QString& caption, std::optional<JournalCitation> citation,
                           bool glyphOnly, std::function<void()> onActivate, QWidget* parent)
    : QWidget(parent),
      caption_(caption),
      citation_(std::move(citation)),
      glyphOnly_(glyphOnly && !onActivate),
      onActivate_(std::move(onActivate)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  // A captioned chip gives up width (its caption is cut) before the company does.
  setSizePolicy(glyphOnly_ ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
  setMinimumWidth(16);
  // Publishes the caption's ink as a property. It has to match what paintFace() draws, so the
  // hover handlers update it for evidence chips; a call chip's caption keeps one colour.
  if (!glyphOnly_) setProperty("textColor", isCallChip() ? Palette::white62() : Palette::white56());
  if (isCallChip()) {
    setAccessibleName("Open the call transcript \u2014 " + caption);
    setToolTip("From a call \u2014 open the transcript at this moment");
  } else if (citation_) {
    setAccessibleName("View evidence \u2014 " + caption);
    setToolTip("See where Lumo learned this");
  } else {
    setAccessibleName("Provenance \u2014 " + caption + " \u2014 click for evidence");
    setToolTip("See where Lumo learned this");
  }
}

// The popover is a window without a parent, so it would otherwise stay open after its chip is
// gone.
CitationChip::~CitationChip() {
  if (popover_) popover_->close();
}

QWidget* CitationChip::popover() const { return popover_.data(); }

QSize CitationChip::sizeHint() const {
  if (glyphOnly_) return {16, 16};
  const QFontMetrics fm(cardFont(TypeStep::caption, QFont::Medium));
  // A negative width means not measured yet.
  if (captionWidth_ < 0) captionWidth_ = fm.horizontalAdvance(caption_);
  const int text = std::min(captionWidth_, kMaxCaption);
  if (isCallChip()) return {12 + 3 + text, 16};
  // Glyph inset 6, glyph 9, gap 4, caption, right inset 6 and 2 spare pixels. A 200 px caption
  // counts as 120, giving a width of 147.
  return {6 + 9 + 4 + text + 6 + 2, std::max(16, fm.height() + 4)};
}

namespace {
// These are the sums used in sizeHint(): 12 + 3 for the call chip, 6 + 9 + 4 for the evidence
// chip.
constexpr int kCallCaptionLeft = 15;
constexpr int kEvidenceCaptionLeft = 19, kEvidenceCaptionRight = 6;
}  // namespace

QSize CitationChip::neededSize() const {
  const int whole =
      QFontMetrics(cardFont(TypeStep::caption, QFont::Medium)).horizontalAdvance(caption_);
  const QSize hint = sizeHint();
  // Swaps the capped caption width for the full one. For an evidence chip with a 200 px caption:
  // 147 - 120 + 200 = 227.
  return {hint.width() - std::min(whole, kMaxCaption) + whole, hint.height()};
}

QString CitationChip::shownText() const {
  if (glyphOnly_) return {};
  // Measured from the chip's present width, not its hint, so a squeezed chip cuts more. An
  // evidence chip 100 px wide leaves 100 - 19 - 6 = 75 px.
  const int room = isCallChip() ? width() - kCallCaptionLeft
                                : width() - kEvidenceCaptionLeft - kEvidenceCaptionRight;
  return elideAtWord(QFontMetrics(cardFont(TypeStep::caption, QFont::Medium)), caption_, room);
}

void CitationChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintFace(p);
  if (!hasFocus()) return;
  // The keyboard's place: a ring inside the chip's edge.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Palette::focusRing(), 2));
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

void CitationChip::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Accepted even for auto-repeat, so a held key neither calls open() again nor reaches the
    // card.
    event->accept();
    if (!event->isAutoRepeat()) open();  // once per press
    return;
  }
  event->ignore();  // the card's own keys
}

void CitationChip::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void CitationChip::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void CitationChip::paintFace(QPainter& p) {
  const QFont captionFont = cardFont(TypeStep::caption, QFont::Medium);
  const QFontMetrics fm(captionFont);
  if (glyphOnly_) {
    drawMagnifier(p, QRectF(2, 2, 12, 12), hover_ ? Palette::white82() : Palette::white50());
    return;
  }
  if (isCallChip()) {
    p.setFont(cardFont(TypeStep::caption, QFont::DemiBold));
    p.setPen(hover_ ? Palette::white82() : Palette::white50());
    p.drawText(QRect(0, 0, 12, height()), Qt::AlignCenter, QString::fromUtf8("\u260e"));
    p.setFont(captionFont);
    p.setPen(Palette::white62());
    p.drawText(QRect(kCallCaptionLeft, 0, width() - kCallCaptionLeft, height()),
               Qt::AlignVCenter | Qt::AlignLeft, shownText());
    return;
  }
  p.setPen(QPen(Palette::white(0.06), 1));
  p.setBrush(Palette::white(hover_ ? 0.09 : 0.05));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  // Under the pointer the chip's ground lightens, and its caption with it: grey on the
  // lighter ground would fall below 4.5:1.
  const QColor ink = hover_ ? Palette::white82() : Palette::white56();
  // The glyph spans x 6 to 15, leaving 4 px before the caption at 19.
  drawMagnifier(p, QRectF(6, (height() - 9) / 2.0, 9, 9), ink);
  p.setFont(captionFont);
  p.setPen(ink);
  const QRect textBox(kEvidenceCaptionLeft, 0,
                      width() - kEvidenceCaptionLeft - kEvidenceCaptionRight, height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

void CitationChip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  event->accept();
  open();
}

void CitationChip::enterEvent(QEnterEvent*) {
  hover_ = true;
  // Must stay in step with the ink chosen in paintFace(). Call chips are left out because only
  // their phone glyph brightens.
  if (!glyphOnly_ && !isCallChip()) setProperty("textColor", Palette::white82());
  update();
}

void CitationChip::leaveEvent(QEvent*) {
  hover_ = false;
  if (!glyphOnly_ && !isCallChip()) setProperty("textColor", Palette::white56());
  update();
}

void CitationChip::open() {
  if (onActivate_) {
    // Runs a copy, because the callback may destroy this chip and onActivate_ with it. For the
    // same reason no member is touched afterwards.
    const auto action = onActivate_;
    action();
    return;
  }
  // Visibility is checked too, because a closed popover is deleted later and the pointer can stay
  // set for a while.
  if (popover_ && popover_->isVisible()) {
    popover_->close();
    return;
  }
  auto* pop = new EvidencePopover(caption_, citation_);
  // The size must be settled before the position is worked out from it.
  pop->adjustSize();
  // Above the chip, centred on it, kept on its screen.
  const QPoint top = mapToGlobal(QPoint(width() / 2, 0));
  QPoint at(top.x() - pop->width() / 2, top.y() - pop->height() - 6);
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the screen is narrower than the popover. On an area from 0 to 1919, a chip
    // centred at 1900 asks for 1900 - 166 = 1734 and gets 1919 - 332 = 1587.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - pop->width())));
    // With no room above, it goes below the chip. With the screen's top at 0, a 16 px chip at y 50
    // and a 120 px popover give 50 - 120 - 6 = -76, so it moves to 50 + 16 + 6 = 72.
    if (at.y() < area.top()) at.setY(mapToGlobal(QPoint(0, height())).y() + 6);
  }
  pop->move(at);
  pop->show();
  // A weak pointer: the popover deletes itself on close, which clears this.
  popover_ = pop;
}

}  // namespace lumo
