#include "app/cards/BriefRow.hpp"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QSpacerItem>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "app/cards/CardLabels.hpp"
#include "app/cards/CardPopover.hpp"
#include "app/cards/CitationChip.hpp"
#include "app/cards/HudCard.hpp"
#include "app/island/Motion.hpp"
#include "app/island/Palette.hpp"

namespace lumo {

namespace {

// How much of a row's description its buttons' accessible names carry.
constexpr int kAboutLength = 60;

// Menu titles are read for "&" mnemonics; the texts here are names, not shortcuts.
QString menuTitle(const std::string& text) {
  return QString::fromStdString(text).replace("&", "&&");
}

// Colour a moved towards colour b by t, channel by channel.
QColor mix(const QColor& a, const QColor& b, double t) {
  const auto at = [t](double x, double y) { return x + (y - x) * t; };
  return QColor::fromRgbF(
      static_cast<float>(at(a.redF(), b.redF())), static_cast<float>(at(a.greenF(), b.greenF())),
      static_cast<float>(at(a.blueF(), b.blueF())), static_cast<float>(at(a.alphaF(), b.alphaF())));
}

// A row reads as an item of a list, selectable, selected while the arrows are on it.
class BriefRowAccessible : public QAccessibleWidget {
 public:
  explicit BriefRowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ListItem) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = static_cast<const BriefRow*>(widget())->selectedShown();
    return s;
  }
};

QAccessibleInterface* briefRowAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("lumo::BriefRow") || !object || !object->isWidgetType())
    return nullptr;
  return new BriefRowAccessible(static_cast<QWidget*>(object));
}

// A small dark popover holding one wrapped line.
class NotePopover : public CardPopover {
 public:
  explicit NotePopover(const QString& text) {
    setFixedWidth(268);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    auto* label = plainLabel(text, cardFont(TypeStep::meta), Palette::white82(), this);
    label->setWordWrap(true);
    label->setFixedWidth(240);
    column->addWidget(label);
    setAccessibleName(text);
  }
};

// The room a label of the dot took in its line, spaced from its neighbours as that label
// was (a layout puts no spacing around an empty item).
class DotGap : public QSpacerItem {
 public:
  explicit DotGap(QSize size)
      : QSpacerItem(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Preferred) {}
  bool isEmpty() const override { return false; }
};

// A text the header paints in a cell of its line, sized and placed as a label of it with
// these sizes would be: at most its maximum, centred in the room it is given.
class TextCell : public QLayoutItem {
 public:
  TextCell(QSize hint, QSize minimum, QSize maximum)
      : hint_(hint), minimum_(minimum), maximum_(maximum) {}
  QSize sizeHint() const override { return hint_; }
  QSize minimumSize() const override { return minimum_; }
  QSize maximumSize() const override { return maximum_; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  QRect geometry() const override { return rect_; }
  void setGeometry(const QRect& room) override {
    const QSize size = room.size().boundedTo(maximum_);
    rect_ = QRect(room.x() + (room.width() - size.width()) / 2,
                  room.y() + (room.height() - size.height()) / 2, size.width(), size.height());
  }

 private:
  QSize hint_, minimum_, maximum_;
  QRect rect_;
};

// A row's header: its labels and controls. The company, the dot and the date are painted
// by the header itself, each in a cell of the line where a label of it would have stood
// (a widget each per row was three to make, polish and paint for a few glyphs).
class RowHeader : public QWidget, public PaintedLines {
 public:
  explicit RowHeader(QWidget* parent) : QWidget(parent) {}

  // The company gives up width first, cut with an ellipsis: a long name would otherwise
  // push the date down to a lone "…" and run under the evidence chip.
  void addCompany(QHBoxLayout* labels, const QString& company) {
    company_ = company;
    companyLine_ = smallCapsLine(company, TypeStep::caption);
    const QSize size = smallCapsSize(*companyLine_);
    const QSize least = smallCapsSize(*elidedCompany(kLeastCompanyLetters));
    companyCell_ = new TextCell(size, {std::min(size.width(), least.width()), size.height()},
                                QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    labels->addItem(companyCell_);
  }
  // The gap for the dot, in a line of `labels`.
  void keepDot(QHBoxLayout* labels) {
    // Measured once per font: laying the glyph out costs more than the rest of the header.
    static QString measuredIn;
    static QSize size;
    const QFont font = dotFont();
    if (const QString key = fontKey(font); key != measuredIn) {
      size = QFontMetrics(font).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, dot()).size();
      measuredIn = key;
    }
    dot_ = new DotGap(size);
    labels->addItem(dot_);
  }
  // One line that gives up width before its neighbours do, cut with an ellipsis.
  void addDate(QHBoxLayout* labels, const QString& date) {
    date_ = date;
    dateFont_ = cardFont(TypeStep::meta).resolve(font());
    const int height = QFontMetrics(dateFont_, this).height();
    dateWidth_ = sharedAdvance(date, dateFont_, *this);
    const int ellipsis = sharedAdvance(QStringLiteral("\u2026"), dateFont_, *this);
    // Kept whole (its shortest form, for a text of several), the company gives way first.
    int least = dateWidth_;
    for (const QString& variant : date.split(QChar(0x9c)))
      least = std::min(least, sharedAdvance(variant, dateFont_, *this));
    dateCell_ = new TextCell({dateWidth_ + 1, height}, {std::max(least + 1, ellipsis + 1), height},
                             {QWIDGETSIZE_MAX, height});
    labels->addItem(dateCell_);
  }

  // Where the company and the date are drawn, in the header's coordinates, what they show
  // and the room they need; both are read whole in the row's accessible name.
  std::vector<PaintedLine> paintedLines() const override {
    std::vector<PaintedLine> out;
    if (companyCell_) {
      const QString shown = shownCompany(companyCell_->geometry().width())->text();
      out.push_back({company_, shown.toLower(), companyCell_->sizeHint(), companyCell_->geometry(),
                     true, Palette::white62()});
    }
    if (dateCell_) {
      out.push_back({date_, shownDate(), dateCell_->sizeHint(), dateCell_->geometry(), true,
                     Palette::white62()});
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!companyCell_ && !dot_) return;
    QPainter p(this);
    p.setPen(Palette::white62());
    if (companyCell_) {
      // Centred in its height, as its neighbours' lines are: a header line made taller by
      // its controls would otherwise leave the capitals standing above the chip's caption.
      // The cell is never narrower than the line (its minimum): no clip, which would send
      // every glyph down the raster engine's clipped path.
      const QRect cell = companyCell_->geometry();
      // A cut name stands on the whole name's baseline (its ellipsis may make the line taller).
      const QTextLine whole = companyLine_->lineAt(0);
      const auto line = shownCompany(cell.width());
      const double top = cell.y() + (cell.height() - whole.height()) / 2 + whole.ascent() -
                         line->lineAt(0).ascent();
      line->draw(&p, QPointF(cell.x(), top));
    }
    if (dateCell_) {
      const QString shown = shownDate();
      if (!shown.isEmpty()) {
        // On the left whatever the text's direction, as the painter's own text is; cut at
        // the cell only when it does not hold the text.
        const QRect cell = dateCell_->geometry();
        drawTextLines(p, *sharedTextLines(shown, dateFont_, this), cell,
                      Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
      }
    }
    if (dot_) {
      p.setPen(Palette::white(0.28));
      drawTextLines(p, *sharedTextLines(dot(), dotFont(), this), dot_->geometry(),
                    Qt::AlignLeft | Qt::AlignVCenter);
    }
  }

 private:
  static QString dot() { return QStringLiteral("\u00b7"); }
  static QFont dotFont() { return cardFont(TypeStep::meta); }

  // The date as it shows at its cell's width: whole where it fits, else elided.
  QString shownDate() const {
    const int width = dateCell_->geometry().width();
    if (shownWidth_ != width) {
      // A text with room to spare is shown whole, as eliding would show it: its rounded
      // width plus one is past its exact width. A text of several variants (split by
      // U+009C) is left to eliding, which picks one.
      shown_ = dateWidth_ + 1 <= width && !date_.contains(QChar(0x9c))
                   ? date_
                   : elideAtWord(QFontMetrics(dateFont_, this), date_, width);
      shownWidth_ = width;
    }
    return shown_;
  }

  static constexpr int kLeastCompanyLetters = 4;

  // The company's first `letters` characters and an ellipsis, in its small capitals.
  std::shared_ptr<const QTextLayout> elidedCompany(int letters) const {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, company_);
    int end = 0;
    for (int i = 0; i < letters && graphemes.toNextBoundary() > 0; ++i) end = graphemes.position();
    if (end >= company_.size()) return companyLine_;
    return smallCapsLine(company_.left(end).trimmed() + QChar(0x2026), TypeStep::caption);
  }

  // The company as it shows in `width`: whole where it fits, else its longest start that
  // fits with an ellipsis.
  std::shared_ptr<const QTextLayout> shownCompany(int width) const {
    if (smallCapsSize(*companyLine_).width() <= width) return companyLine_;
    if (shownCompanyWidth_ == width && shownCompany_) return shownCompany_;
    int lo = 1, hi = static_cast<int>(company_.size());
    auto best = elidedCompany(1);
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      auto line = elidedCompany(mid);
      if (smallCapsSize(*line).width() <= width) {
        best = line;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    shownCompany_ = best;
    shownCompanyWidth_ = width;
    return best;
  }

  QString company_;
  std::shared_ptr<const QTextLayout> companyLine_;
  mutable std::shared_ptr<const QTextLayout> shownCompany_;
  mutable int shownCompanyWidth_ = -1;
  TextCell* companyCell_ = nullptr;
  QSpacerItem* dot_ = nullptr;
  QString date_;
  QFont dateFont_;
  int dateWidth_ = 0;
  TextCell* dateCell_ = nullptr;
  mutable QString shown_;
  mutable int shownWidth_ = -1;
};

}  // namespace

void BriefRow::showHonestEvidenceNote(const QString& text) {
  if (note_) note_->close();
  auto* note = new NotePopover(text);
  note->adjustSize();
  const QPoint top = mapToGlobal(QPoint(width() / 2, 0));
  note->move(top.x() - note->width() / 2, std::max(0, top.y() - note->height() - 6));
  note->show();
  note_ = note;
}

DoneCircle::DoneCircle(std::function<void()> onDone, QWidget* parent)
    : ClickView(std::move(onDone), parent) {
  takeKeyboardFocus();
  setFixedSize(24, 24);
  setAttribute(Qt::WA_Hover);
  setAccessibleName("Done \u2014 mark handled");
  setToolTip("Done \u2014 mark handled");
}

void DoneCircle::setHover(bool hover) {
  if (done_ || hover_ == hover) return;
  hover_ = hover;
  update();
}

void DoneCircle::trigger(bool still) {
  if (done_) return;
  done_ = true;
  if (still) {
    fill_ = checkOpacity_ = checkScale_ = 1;
    update();
    return;
  }
  Motion::run(this, 0.18, Motion::easeOut(), [this](double t) {
    fill_ = t;
    update();
  });
  Motion::run(this, 0.12, Motion::easeOut(), [this](double t) {
    checkOpacity_ = t;
    update();
  });
  if (!Motion::reduced()) {
    checkScale_ = CheckSpring::from;
    Motion::run(this, CheckSpring::settlingDuration(), CheckSpring::easing(), [this](double t) {
      checkScale_ = std::lerp(CheckSpring::from, CheckSpring::to, t);
      update();
    });
  }
  update();
}

void DoneCircle::enterEvent(QEnterEvent*) { setHover(true); }
void DoneCircle::leaveEvent(QEvent*) { setHover(false); }

void DoneCircle::paintCircle(QPainter& p, const QRectF& circle, bool hover, double fill) {
  p.setRenderHint(QPainter::Antialiasing);
  // Clear is white at alpha 0, so the fill grows into the accent without a dark tint.
  const QColor idleBorder = Palette::white(hover ? 0.6 : 0.32);
  const QColor idleFill = Palette::white(hover ? 0.05 : 0);
  p.setPen(QPen(mix(idleBorder, Palette::accent(), fill), 1.5));
  p.setBrush(mix(idleFill, Palette::accent(), fill));
  p.drawEllipse(circle);
}

void DoneCircle::paintEvent(QPaintEvent*) {
  paintFace();
  if (!hasFocus()) return;
  // The keyboard's place: a ring just inside the circle, whose own stroke sits where a
  // button's ring would.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Palette::focusRing(), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
}

void DoneCircle::paintFace() {
  QPainter p(this);
  const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  if (!done_) {
    // Every open row shows one of two resting circles: drawn once each, then copied (a
    // stroked antialiased ellipse is most of what a row costs to paint).
    const qreal ratio = p.device()->devicePixelRatioF();
    const QString key = QStringLiteral("lumo.doneCircle.%1.%2.%3x%4")
                            .arg(hover_)
                            .arg(ratio)
                            .arg(width())
                            .arg(height());
    QPixmap resting;
    if (!QPixmapCache::find(key, &resting)) {
      resting = QPixmap((QSizeF(size()) * ratio).toSize());
      resting.setDevicePixelRatio(ratio);
      resting.fill(Qt::transparent);
      QPainter drawn(&resting);
      paintCircle(drawn, circle, hover_, 0);
      drawn.end();
      QPixmapCache::insert(key, resting);
    }
    p.drawPixmap(0, 0, resting);
    return;
  }
  paintCircle(p, circle, hover_, fill_);
  if (checkOpacity_ <= 0) return;
  p.setOpacity(std::clamp(checkOpacity_, 0.0, 1.0));
  const QPointF centre = circle.center();
  p.translate(centre);
  p.scale(checkScale_, checkScale_);
  p.translate(-centre);
  QPen check(Qt::white, 2.0);
  check.setCapStyle(Qt::RoundCap);
  check.setJoinStyle(Qt::RoundJoin);
  p.setPen(check);
  p.setBrush(Qt::NoBrush);
  QPainterPath mark;
  mark.moveTo(7.5, 12.5);
  mark.lineTo(10.5, 15.5);
  mark.lineTo(16.5, 9);
  p.drawPath(mark);
}

BriefRow::BriefRow(HudCardModel& model, std::size_t index, QWidget* parent)
    : QWidget(parent), model_(model), index_(index) {
  static const bool accessible = [] {
    QAccessible::installFactory(briefRowAccessible);
    return true;
  }();
  (void)accessible;
  const auto& r = row();
  setAttribute(Qt::WA_Hover);
  setAttribute(Qt::WA_StyledBackground, false);
  QString tip = QString::fromStdString(r.item.tooltip());
  setToolTip(tip);
  if (r.canAct && !r.isProposal) setCursor(Qt::PointingHandCursor);

  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const bool bare =
      r.isInfo && r.item.company.empty() && r.item.dateText.empty() && !model_.hasChip(index_);
  if (!bare) column->addWidget(buildHeader(content_));
  body_ = new BodyText(r.item.body, 2, content_);
  column->addWidget(body_);

  auto* stack = new QHBoxLayout(this);
  const int side = r.isProposal ? 12 : 10;
  stack->setContentsMargins(side, 10, side, 10);
  stack->setSpacing(12);
  const bool circle = !r.isProposal && !r.isInfo;
  body_->setExpectedWidth((HudCard::kWidth - 48) - 2 * side - (circle ? 24 + 12 : 0));
  if (circle) {
    doneCircle_ = new DoneCircle([this] { model_.done(index_); }, this);
    stack->addWidget(doneCircle_, 0, Qt::AlignTop);
  }
  stack->addWidget(content_, 1);

  updateAccessibleName();
  selectedShown_ = r.selected;
  background_ = restingBackground();
  sync();
}

QWidget* BriefRow::buildHeader(QWidget* parent) {
  const auto& r = row();
  auto* header = new RowHeader(parent);
  auto* lines = new QVBoxLayout(header);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  auto* line = new QHBoxLayout();
  line->setSpacing(8);
  lines->addLayout(line);
  auto* labels = new QHBoxLayout();
  labels->setSpacing(4);
  const QString company = QString::fromStdString(r.item.company).toLower();
  header->addCompany(labels, company);
  if (!r.item.dateText.empty()) {
    header->keepDot(labels);
    header->addDate(labels, QString::fromStdString(r.item.dateText));
  }
  if (r.hasCallChip) {
    chip_ = new CitationChip(
        QString::fromStdString(r.item.callOrigin->dateText), std::nullopt, false,
        [this] { model_.openCall(index_); }, header);
  } else if (r.item.citation) {
    const std::string caption = r.item.provenance.value_or(captionFrom(*r.item.citation));
    const bool glyphOnly = !r.item.dateText.empty() && !r.isProposal;
    chip_ = new CitationChip(QString::fromStdString(caption), r.item.citation, glyphOnly, nullptr,
                             header);
  } else if (r.item.provenance && !r.item.provenance->empty()) {
    chip_ = new CitationChip(QString::fromStdString(*r.item.provenance), std::nullopt, false,
                             nullptr, header);
  }
  if (chip_) labels->addWidget(chip_);
  headerLabels_ = labels;
  headerLine_ = line;
  line->addLayout(labels);
  line->addStretch(1);  // the labels keep their own widths, from the left
  if (r.isProposal || !r.isInfo) controls_ = buildControls(header);
  // One line when the labels and the controls, the act at its whole width, fit side by
  // side at the row's width; else the controls take a line of their own, so nothing is cut.
  const int side = r.isProposal ? 12 : 10;
  const int room = (HudCard::kWidth - 48) - 2 * side - (!r.isProposal && !r.isInfo ? 24 + 12 : 0);
  const int needed = labels->sizeHint().width() +
                     (controls_ ? line->spacing() + controls_->sizeHint().width() : 0);
  needsTwoLines_ = controls_ && needed > room;
  if (controls_) {
    // The buttons beside the act keep their widths; only the act gives room up.
    if (act_) controlsBesideAct_ = controls_->sizeHint().width() - act_->width();
    line->addLayout(controls_);
  }
  header_ = header;
  setHeaderOnTwoLines(needsTwoLines_);
  // The act button fits itself whenever the header line gets its width.
  header->installEventFilter(this);
  return header;
}

std::vector<PaintedLine> BriefRow::headerTexts() const {
  if (const auto* header = dynamic_cast<const RowHeader*>(header_)) return header->paintedLines();
  return {};
}

QString BriefRow::listPattern() const {
  if (!controls_) return {};
  return twoLines_ ? QStringLiteral("two lines") : QStringLiteral("one line");
}

void BriefRow::setHeaderOnTwoLines(bool twoLines) {
  if (!controls_) return;
  if (twoLines == twoLines_) return;
  twoLines_ = twoLines;
  auto* lines = static_cast<QVBoxLayout*>(header_->layout());
  // A layout taken out keeps its parent, and one with a parent is not adopted again.
  if (twoLines) {
    headerLine_->removeItem(controls_);
    controls_->setParent(nullptr);
    lines->addLayout(controls_);
    controls_->setAlignment(Qt::AlignRight);
  } else {
    lines->removeItem(controls_);
    controls_->setParent(nullptr);
    controls_->setAlignment({});
    headerLine_->addLayout(controls_);
  }
  header_->setProperty("twoLines", twoLines);
  // Sizes asked before the move are cached in the header, the content and the row: let
  // them go now, not at the next turn of the event loop (a card rendered before it, or a
  // layout pass now, would lay the row out with the header it had).
  controls_->invalidate();
  headerLine_->invalidate();
  for (QWidget* w : {header_, content_, static_cast<QWidget*>(this)}) {
    if (QLayout* l = w->layout()) l->invalidate();
    w->updateGeometry();
  }
  // A header already laid out keeps its width, so no resize would fit the act again.
  if (header_->testAttribute(Qt::WA_Resized)) fitAct();
}

QHBoxLayout* BriefRow::buildControls(QWidget* parent) {
  const auto& r = row();
  auto* layout = new QHBoxLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  // The row's company and the start of what it is about: enough to tell rows apart.
  QString about = QString::fromStdString(r.item.description);
  if (about.size() > kAboutLength) about = about.left(kAboutLength).trimmed() + QChar(0x2026);
  const QString rowName =
      r.item.company.empty() ? about : QString::fromStdString(r.item.company) + ", " + about;
  const auto button = [&](const QString& text, const QFont& font, const QColor& color, QSize size,
                          std::function<void()> action, const QString& name, const QString& tip) {
    auto* b = ClickView::withText(text, font, color, size, std::move(action), parent);
    b->takeKeyboardFocus();
    // A screen reader moving among the buttons of a list hears which row each is for: every
    // row has a "Dismiss".
    b->setProperty("controlName", name);
    b->setAccessibleName(name + ": " + rowName);
    b->setToolTip(tip);
    layout->addWidget(b);
    return b;
  };
  if (r.isProposal) {
    layout->setSpacing(10);
    button(
        "Keep", cardFont(TypeStep::meta, QFont::DemiBold), Palette::white82(), {44, 26},
        [this] { model_.done(index_); }, "Keep \u2014 confirm into memory",
        "Keep \u2014 confirm into memory");
    button(
        "Not real", cardFont(TypeStep::meta), Palette::white62(), {58, 26},
        [this] { model_.dismiss(index_); }, "Not real \u2014 never propose again",
        "Not real \u2014 never propose again");
    return layout;
  }
  layout->setSpacing(5);
  if (r.canAct) {
    const QString label = QString::fromStdString(r.item.actText());
    auto* act = button(
        label, cardFont(TypeStep::meta, QFont::DemiBold), Palette::white50(), {44, 26},
        [this] { model_.act(index_); }, label, label);
    // As wide as the label needs; cut with an ellipsis only where its line has no room.
    actWidth_ = std::max(act->textSize().width() + 8, 44);
    act_ = act;
    act->elideTo(actWidth_ - 2);
    act->setFixedWidth(actWidth_);
    act->setObjectName("act");
  }
  if (r.canSnooze) {
    button(
        "Later", cardFont(TypeStep::meta), Palette::white62(), {36, 26},
        [this] { model_.snooze(index_); }, "Remind me later", "Remind me later");
  }
  if (r.hasForgotten) {
    button(
        "\u2691", cardFont(TypeStep::meta), Palette::white62(), {24, 26},
        [this] { model_.forgotten(index_); }, "I'd forgotten this",
        "I'd forgotten this \u2014 Lumo caught it");
  }
  if (r.hasCorrections) {
    correctionsAnchor_ = button(
        "\u22ef", cardFont(TypeStep::body, QFont::DemiBold), Palette::white62(), {24, 26},
        [this] { showCorrectionsMenu(); }, "Correct this memory", "Correct this memory\u2026");
  }
  button(
      "\u2715", cardFont(TypeStep::body, QFont::Medium), Palette::white62(), {24, 26},
      [this] { model_.dismiss(index_); }, "Dismiss", "Dismiss");
  return layout;
}

ClickView* BriefRow::control(const QString& name) const {
  for (auto* b : findChildren<ClickView*>())
    if (b->property("controlName").toString() == name || b->accessibleName() == name) return b;
  return nullptr;
}

void BriefRow::updateAccessibleName() {
  const auto& r = row();
  const QString company = QString::fromStdString(r.item.company);
  const QString body = body_->plainText();
  if (r.resolved) {
    setAccessibleName(company + (r.learned ? ". Learned: " : ", ") +
                      QString::fromStdString(r.resolvedText) + ".");
  } else if (r.isProposal) {
    setAccessibleName("Proposal. " + company + ", " + body + ". Keep or mark not real.");
  } else {
    setAccessibleName(company + ", " + body + ", " + QString::fromStdString(r.item.dateText) + ".");
  }
}

void BriefRow::sync() {
  const auto& r = row();
  if (doneCircle_) {
    if (r.doneTriggered) doneCircle_->trigger(renderOffscreen);
    doneCircle_->setHover(r.selected || hover_);
  }
  if (r.resolved) {
    setToolTip({});
    setCursor(Qt::ArrowCursor);
    updateAccessibleName();
  }
  if (r.learned && !learnedShown_) {
    learnedShown_ = true;
    showTick("\u2713 " + QString::fromStdString(r.resolvedText), !renderOffscreen);
  }
  if (r.selected != selectedShown_) {
    selectedShown_ = r.selected;
    announceSelection();
    const double from = background_;
    const double to = restingBackground();
    if (backgroundFade_) backgroundFade_->stop();
    if (renderOffscreen || Motion::reduced()) {
      background_ = to;
    } else {
      backgroundFade_ = Motion::run(this, 0.12, Motion::easeOut(), [this, from, to](double t) {
        background_ = std::lerp(from, to, t);
        update();
      });
    }
  }
  if (r.gone) depart();
  update();
}

void BriefRow::announceSelection() {
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent state(this, changed);
  QAccessible::updateAccessibility(&state);
  if (!selectedShown_) return;
  QAccessibleEvent selected(this, QAccessible::Selection);
  QAccessible::updateAccessibility(&selected);
  // The arrows move a painted bar, not the keyboard's focus: a reader that follows the focus
  // hears the row, unless a control of a row holds the ring (which the arrows carry along,
  // and which speaks for itself).
  if (!window()->isActiveWindow()) return;
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (qobject_cast<BriefRow*>(w)) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

double BriefRow::restingBackground() const {
  const auto& r = row();
  const bool hover = hover_ && !r.resolved;
  if (r.isProposal) return r.selected ? 0.05 : (hover ? 0.04 : 0.028);
  return r.selected ? 0.06 : (hover ? 0.045 : 0);
}

QLabel* BriefRow::learnedTick() {
  // Made at the first tick (or when asked): most rows never learn anything.
  if (!tick_) {
    tick_ = plainLabel({}, cardFont(TypeStep::meta, QFont::DemiBold), Palette::white82(), this);
    tick_->setObjectName("learnedTick");
    tick_->setProperty("overlays", true);  // over the faded content on purpose
    tick_->setProperty("opacity", 1.0);
    tick_->hide();
  }
  return tick_;
}

void BriefRow::showTick(const QString& text, bool animated) {
  learnedTick()->setText(text);
  tick_->adjustSize();
  placeTick();
  tick_->show();
  // Made at the first tick: most rows never fade.
  if (!contentVeil_) contentVeil_ = new Veil(content_);
  // The veil's ground is the row's own tint over the drawer's black.
  contentVeil_->setGround(QColor::fromRgbF(background_, background_, background_));
  if (!animated) {
    setTickShown(1);
    contentVeil_->setShown(0.18);
    tick_->raise();
    return;
  }
  setTickShown(0);
  contentVeil_->setShown(1);
  tick_->raise();
  Motion::run(this, 0.12, Motion::easeOut(), [this](double t) {
    setTickShown(t);
    contentVeil_->setShown(std::lerp(1.0, 0.18, t));
    tick_->raise();
  });
}

void BriefRow::setTickShown(double shown) {
  QColor ink = Palette::white82();
  ink.setAlphaF(static_cast<float>(ink.alphaF() * shown));
  QPalette palette = tick_->palette();
  palette.setColor(QPalette::WindowText, ink);
  tick_->setPalette(palette);
  tick_->setProperty("opacity", shown);
}

void BriefRow::previewFreezeLearnedTick(const QString& text) { showTick("\u2713 " + text, false); }

void BriefRow::placeTick() {
  tick_->move(width() - 12 - tick_->width(), (height() - tick_->height()) / 2);
}

void BriefRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (tick_ && tick_->isVisible()) placeTick();
}

bool BriefRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_ && event->type() == QEvent::Resize) fitAct();
  return QWidget::eventFilter(watched, event);
}

void BriefRow::fitAct() {
  if (!act_ || !headerLabels_ || !controls_) return;
  // What the header holds besides the act button: its labels at their natural width, the
  // line's spacing and the rest of the control strip.
  const int rest = controlsBesideAct_;
  // On a line of their own the controls share it with nothing.
  const int labels =
      header_->property("twoLines").toBool() ? -8 : headerLabels_->sizeHint().width();
  const int room = header_->width() - labels - 8 - rest;
  const int width = std::clamp(room, 44, actWidth_);
  if (width == act_->width()) return;
  act_->setFixedWidth(width);
  act_->elideTo(width - 2);
}

void BriefRow::depart() {
  if (departure_ != Departure::none) return;
  // A learned tick always collapses; a resolved row goes at once under reduce motion. A row
  // nobody sees has nothing to draw.
  const bool still = renderOffscreen || !isVisible() || (!row().learned && Motion::reduced());
  if (still) {
    finishDeparture();
    return;
  }
  departure_ = Departure::collapsing;
  const int from = height();
  setFixedHeight(from);  // pinned, so the layout follows the collapse and nothing else
  auto* veil = new Veil(this);
  veil->setShown(1);
  Motion::run(
      this, 0.24, Motion::easeOut(),
      [this, veil, from](double t) {
        veil->setShown(1 - t);
        setFixedHeight(static_cast<int>(std::lround(std::lerp(static_cast<double>(from), 0.0, t))));
      },
      [this, veil] {
        veil->deleteLater();
        finishDeparture();
      });
}

void BriefRow::finishDeparture() {
  if (departure_ == Departure::gone) return;
  departure_ = Departure::gone;
  hide();
  if (auto gone = onGone) gone();
}

void BriefRow::paintEvent(QPaintEvent*) {
  const auto& r = row();
  const bool marked = r.selected && !r.resolved;
  // A resting row has no tint: nothing to fill.
  if (background_ <= 0 && !r.isProposal && !marked) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(Palette::white(background_));
  p.drawRoundedRect(box, 8, 8);
  if (r.isProposal) {
    QPen dash(Palette::white(0.14), 1);
    dash.setDashPattern({4, 3});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
  }
  if (marked) {
    // The tint alone sets the selected row apart from its neighbours at barely 1.1:1; the
    // accent bar stands out from the card's black at more than 4.5:1.
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::accent());
    p.drawRoundedRect(QRectF(1, 8, kSelectionBarWidth, std::max(0, height() - 16)), 1.5, 1.5);
  }
}

void BriefRow::mousePressEvent(QMouseEvent* event) {
  const auto& r = row();
  if (event->button() == Qt::LeftButton && !r.resolved && r.canAct && !r.isProposal) {
    model_.act(index_);
  }
}

void BriefRow::enterEvent(QEnterEvent*) {
  if (row().resolved) return;
  hover_ = true;
  if (doneCircle_) doneCircle_->setHover(true);
  if (backgroundFade_) backgroundFade_->stop();
  background_ = restingBackground();
  update();
}

void BriefRow::leaveEvent(QEvent*) {
  if (row().resolved) return;
  hover_ = false;
  if (doneCircle_) doneCircle_->setHover(row().selected);
  if (backgroundFade_) backgroundFade_->stop();
  background_ = restingBackground();
  update();
}

void BriefRow::showCorrectionsMenu() {
  if (row().resolved || !row().hasCorrections || !correctionsAnchor_) return;
  if (menu_) menu_->close();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<BriefRow> self(this);
  const auto pick = [self](const CorrectionVerb& verb) {
    return [self, verb] {
      if (self) self->model_.correct(self->index_, verb);
    };
  };
  for (const auto& entry : model_.correctionsMenu(index_)) {
    if (!entry.submenu.empty()) {
      QMenu* refile = menu->addMenu(menuTitle(entry.title));
      for (const auto& target : entry.submenu)
        refile->addAction(menuTitle(target.display), pick(CorrectionVerb::wrongSpace(target.id)));
    } else if (entry.verb) {
      menu->addAction(menuTitle(entry.title), pick(*entry.verb));
    }
  }
  menu_ = menu;
  menu->popup(correctionsAnchor_->mapToGlobal(QPoint(0, correctionsAnchor_->height() + 2)));
}

ReviewMoreRow::ReviewMoreRow(std::size_t count, std::function<void()> onExpand, QWidget* parent,
                             bool proposals)
    : ClickView(std::move(onExpand), parent) {
  takeKeyboardFocus();
  setFixedHeight(28);
  setAttribute(Qt::WA_Hover);
  const QString n = QString::number(count);
  setProperty("textColor", Palette::white62());
  if (proposals) {
    setText("review " + n + " more\u2026");
    setAccessibleName("Review " + n + " more proposals");
    setToolTip("Show the remaining staged proposals");
  } else {
    setText(n + " more\u2026");
    setAccessibleName("Show more of the " + n + " rows below");
    setToolTip("Show the next rows of this section");
  }
}

QSize ReviewMoreRow::neededSize() const {
  const QFontMetrics fm(cardFont(TypeStep::meta, QFont::Medium));
  return {fm.horizontalAdvance(text()) + 24, fm.height()};
}

void ReviewMoreRow::paintEvent(QPaintEvent* event) {
  ClickView::paintEvent(event);  // the focus ring, under the rest
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::white(0.04));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  p.setFont(cardFont(TypeStep::meta, QFont::Medium));
  p.setPen(Palette::white62());
  p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace lumo
