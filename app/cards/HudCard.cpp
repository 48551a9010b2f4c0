#include "app/cards/HudCard.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/cards/BriefRow.hpp"
#include "app/cards/CardLabels.hpp"
#include "app/cards/CitationChip.hpp"
#include "app/cards/ClickView.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Motion.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/island/TextBalance.hpp"
#include "kit/ui-models/DayCardModel.hpp"
#include "kit/ui-models/StatusDrawerGeometry.hpp"

namespace lumo {

namespace {

// The done block's check: a ring with a tick in the accent colour.
class DoneMark : public QWidget {
 public:
  // The glow spills 8 past the 26-point mark, painted here: an effect would nest.
  static constexpr int kGlow = 8;
  explicit DoneMark(QWidget* parent) : QWidget(parent) {
    setFixedSize(26 + 2 * kGlow, 26 + 2 * kGlow);
    setObjectName("doneMark");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    QRadialGradient halo(c, 11 + kGlow);
    QColor inner = Palette::accent();
    inner.setAlphaF(0.55f);
    QColor outer = inner;
    outer.setAlphaF(0);
    halo.setColorAt(0.45, inner);
    halo.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, 11.0 + kGlow, 11.0 + kGlow);
    QPen pen(Palette::accent(), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.translate(kGlow, kGlow);
    p.drawEllipse(QRectF(2, 2, 22, 22));
    p.drawPolyline(QPolygonF({QPointF(8, 13.5), QPointF(11.5, 17), QPointF(18, 9.5)}));
  }
};

}  // namespace

HudCard::HudCard(const std::string& title, std::vector<CardSection> sections,
                 std::optional<std::string> footer, std::optional<std::string> endStateDate,
                 bool doneState, int firstScreen, QWidget* parent)
    : IslandCard(parent),
      timers_(std::make_unique<QtTimerQueue>()),
      firstScreen_(firstScreen),
      renderOffscreen_(Motion::offscreen()) {
  model_ = std::make_unique<HudCardModel>(title, std::move(sections), footer, endStateDate, false,
                                          *timers_);
  // Built before a window holds it, every font and painter of its widgets would look the
  // screen up by the card's position: the one it is measured for is settled here once.
  if (!parent) setScreen(screenBeforeHosting());
  setFixedWidth(kWidth);
  setAccessibleName(QString::fromStdString(title));

  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(24, 22, 24, 20);
  root_->setSpacing(14);
  root_->setSizeConstraint(QLayout::SetFixedSize);

  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(9);
  titleRow->addWidget(new GlowDot(11, Palette::accent(), 7, this), 0, Qt::AlignVCenter);
  auto* titleLabel =
      new PaintedLabel(QString::fromStdString(title), cardFont(TypeStep::title, QFont::DemiBold),
                       Palette::white96(), this);
  titleLabel->setObjectName("title");
  title_ = titleLabel;
  // The title keeps clear of the gear and the close button in the top corners: a longer
  // one wraps within the band between them.
  const int band = kWidth - 2 * kCornerControls - titleRow->spacing() - 25;
  if (titleLabel->sizeHint().width() > band) {
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setFixedWidth(band);
    // Lines of even length: wrapped at the whole band, the last word would stand alone.
    const int balanced =
        std::min(band, balancedWidth(titleLabel->text(), titleLabel->font(), band) + 2);
    titleLabel->setContentsMargins((band - balanced) / 2, 0, (band - balanced + 1) / 2, 0);
    titleLabel->setFixedHeight(titleLabel->heightForWidth(band));
  }
  titleRow->addWidget(titleLabel, 0, Qt::AlignVCenter);
  root_->addLayout(titleRow);
  root_->setAlignment(titleRow, Qt::AlignHCenter);

  items_ = new QWidget(this);
  items_->setFixedWidth(kWidth - 48);
  itemsLayout_ = new QVBoxLayout(items_);
  itemsLayout_->setContentsMargins(0, 0, 0, 0);
  itemsLayout_->setSpacing(14);
  root_->addWidget(items_);

  if (footer) {
    auto* label =
        new PaintedLabel(QString::fromStdString(*footer),
                         cardFont(TypeStep::meta, QFont::Normal, true), Palette::white56(), this);
    label->setWordWrap(true);
    // Lines of even length: wrapped at the full width, its last word could stand alone.
    const int room = kWidth - 48;
    label->setFixedWidth(std::min(room, balancedWidth(label->text(), label->font(), room) + 2));
    root_->addWidget(label);
    footer_ = label;
  }

  close_ = ClickView::withText(
      "\u2715", cardFont(TypeStep::body, QFont::Medium), Palette::white62(), {28, 28},
      [this] { requestDismiss(); }, this);
  close_->setAccessibleName("Close");
  close_->setObjectName("close");
  close_->takeKeyboardFocus();
  gear_ = ClickView::withText(
      "\u2699", cardFont(TypeStep::body, QFont::Medium), Palette::white62(), {28, 28},
      [this] {
        if (auto gear = model_->onGear) gear();
      },
      this);
  gear_->setAccessibleName("Settings");
  gear_->setToolTip("Settings");
  gear_->setObjectName("gear");
  gear_->takeKeyboardFocus();

  model_->onChange = [this] { sync(); };
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Only the person moves the selection: Tab within the card's window, or a click. The
    // focus a window hands its first control as it activates selects nothing.
    const bool withinWindow = old && (old == this || isAncestorOf(old) || old->isAncestorOf(this));
    if (withinWindow || QGuiApplication::mouseButtons() != Qt::NoButton) selectionFollowsFocus(now);
  });
  model_->onResize = [this] { resized(); };
  model_->onDismiss = [this] { requestDismiss(); };
  model_->onShowCorrections = [this](std::size_t i) {
    if (auto* row = rowView(i)) row->showCorrectionsMenu();
  };
  model_->onOpenEvidence = [this](std::size_t i) {
    if (auto* row = rowView(i); row && row->chip()) row->chip()->open();
  };

  layoutBlocks();
  cornerControlsLast();
  firstScreen_ = 0;  // rows a more-row adds later are asked for: built at once
  if (doneState) revealDoneBlock(false);
  adjustSize();
}

QScreen* HudCard::screenBeforeHosting() const {
  // Where Qt would look for a window that has none: the screen under the card's place.
  if (QScreen* under = QGuiApplication::screenAt(geometry().center())) return under;
  return QGuiApplication::primaryScreen();
}

void HudCard::setVisible(bool visible) {
  // Shown as a window of its own, it goes to the screen under its place now, as any window
  // does: it may have been moved since it was built.
  if (visible && isWindow() && !testAttribute(Qt::WA_WState_Created))
    setScreen(screenBeforeHosting());
  IslandCard::setVisible(visible);
}

int HudCard::firstScreenHeight() {
  int tallest = 0;
  for (const QScreen* screen : QGuiApplication::screens())
    tallest = std::max(tallest, screen->availableGeometry().height());
  return static_cast<int>(std::ceil(StatusDrawerGeometry::tallestHeight(tallest)));
}

EvidenceJump::Target HudCard::focusAndOpenEvidence(const std::string& space,
                                                   const std::string& description) {
  const auto index = model_->focusEvidenceRow(space, description);
  if (!index) return EvidenceJump::Target::honestNone;
  BriefRow* row = rowView(*index);
  const bool chip = model_->hasChip(*index) && row && row->chip();
  const auto target = EvidenceJump::target(chip && model_->rows()[*index].hasCallChip, chip);
  if (target == EvidenceJump::Target::honestNone) {
    if (row) row->showHonestEvidenceNote(EvidenceJump::honestNoteText);
  } else {
    row->chip()->open();
  }
  return target;
}

HudCard::~HudCard() {
  // Rows call into the model while they go; the model must outlive them.
  for (auto* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

QWidget* HudCard::sectionHeader(const CardSection& section) {
  const bool dim = section.secondaryHeader;
  auto* label = new SmallCapsLabel(QString::fromStdString(*section.label), TypeStep::caption,
                                   dim ? Palette::white56() : Palette::white62());
  if (!section.subtitle || section.subtitle->empty()) return label;
  auto* header = new QWidget();
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(label);
  column->addWidget(new PaintedLabel(QString::fromStdString(*section.subtitle),
                                     cardFont(TypeStep::meta),
                                     dim ? Palette::white50() : Palette::white56()));
  return header;
}

void HudCard::buildUndoRow() {
  undoRow_ = new QWidget(this);
  undoRow_->setFixedWidth(kWidth - 48);
  auto* undo = new QHBoxLayout(undoRow_);
  undo->setContentsMargins(0, 0, 0, 0);
  undoLabel_ = plainLabel({}, cardFont(TypeStep::meta), Palette::white50(), undoRow_);
  undo->addWidget(undoLabel_, 0, Qt::AlignVCenter);
  undo->addStretch(1);
  auto* undoPill = new PillButton(
      "Undo Ctrl+Z", PillButton::Style::ghost, [this] { model_->undo(); }, undoRow_);
  undoPill->setFocusPolicy(Qt::TabFocus);  // reached by Tab like the rows' buttons
  undoPill->setObjectName("undo");
  undo->addWidget(undoPill, 0, Qt::AlignVCenter);
  undoRow_->hide();
  // Right below the rows.
  root_->insertWidget(root_->indexOf(items_) + 1, undoRow_);
  cornerControlsLast();
}

QWidget* HudCard::undoLine() {
  if (!undoRow_) buildUndoRow();
  return undoRow_;
}

QLabel* HudCard::undoLabel() {
  if (!undoRow_) buildUndoRow();
  return undoLabel_;
}

QWidget* HudCard::doneBlock() {
  if (!doneBlock_) {
    doneBlock_ = buildDoneBlock();
    doneBlock_->hide();
    root_->addWidget(doneBlock_);  // last, below everything else
  }
  return doneBlock_;
}

QWidget* HudCard::buildDoneBlock() {
  auto* block = new QWidget(this);
  block->setFixedWidth(kWidth - 48);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 10, 0, 6);
  column->setSpacing(0);
  column->addWidget(new DoneMark(block), 0, Qt::AlignHCenter);
  column->addSpacing(11);
  auto* closing = plainLabel(DayCardEndState::closing, cardFont(TypeStep::title, QFont::DemiBold),
                             Palette::white96(), block);
  column->addWidget(closing, 0, Qt::AlignHCenter);
  column->addSpacing(3);
  column->addWidget(
      plainLabel(DayCardEndState::subtitle, cardFont(TypeStep::meta), Palette::white50(), block), 0,
      Qt::AlignHCenter);
  const auto& date = model_->endStateDate();
  if (date && !date->empty()) {
    column->addSpacing(6);
    column->addWidget(plainLabel(QString::fromStdString(*date), cardFont(TypeStep::meta),
                                 Palette::white56(), block),
                      0, Qt::AlignHCenter);
  }
  block->setAccessibleName(
      QString::fromStdString(DayCardEndState::accessibilityLabel(date.value_or(""))));
  return block;
}

void HudCard::layoutBlocks() {
  while (itemsLayout_->count() > 0) delete itemsLayout_->takeAt(0);
  for (auto& [section, more] : more_) more->hide();
  const auto& sections = model_->sections();
  // Where the next block starts, roughly: the title row and the card's top margin first.
  int top = root_->contentsMargins().top() + title_->sizeHint().height() + root_->spacing();
  int builtHeight = 0, built = 0;
  for (const auto& block : model_->blocks()) {
    QWidget* w = nullptr;
    bool madeNow = false;
    switch (block.kind) {
      case HudCardModel::Block::Kind::header: {
        auto& header = headers_[block.section];
        if (!header) header = sectionHeader(sections[block.section]);
        w = header;
        break;
      }
      case HudCardModel::Block::Kind::row: {
        if (const auto row = rows_.find(block.row); row != rows_.end()) {
          w = row->second;
        } else if (auto slot = slots_.find(block.row); slot != slots_.end()) {
          w = slot->second;
        } else if (firstScreen_ > 0 && top > firstScreen_) {
          // Below what the drawer can show: a slot as high as the rows above, on average.
          auto* placeholder = new QWidget(items_);
          placeholder->setObjectName("rowSlot");
          placeholder->setFixedHeight(built > 0 ? builtHeight / built : 64);
          slots_[block.row] = placeholder;
          w = placeholder;
        } else {
          w = buildRow(block.row);
          madeNow = true;
        }
        break;
      }
      case HudCardModel::Block::Kind::more: {
        auto& more = more_[block.section];
        if (!more) {
          more = new ReviewMoreRow(
              block.count, [this, s = block.section] { model_->expandMore(s); }, items_,
              sections[block.section].isDecision);
        }
        w = more;
        if (more->isHidden()) more->show();
        break;
      }
    }
    w->setParent(items_);
    w->setFixedWidth(kWidth - 48);
    itemsLayout_->addWidget(w);
    if (firstScreen_ > 0) {
      // Measured once: a row lays its header and body out for each question.
      const int height =
          w->hasHeightForWidth() ? w->heightForWidth(kWidth - 48) : w->sizeHint().height();
      top += height + itemsLayout_->spacing();
      if (madeNow) {
        builtHeight += height;
        ++built;
      }
    }
    // A block never hidden shows with the card; showing it now would lay it out at once,
    // at a width it is about to lose.
    const bool gone =
        block.kind == HudCardModel::Block::Kind::row && model_->rows()[block.row].gone;
    if (!gone && w->isHidden()) w->show();
  }
  matchHeaderPatterns();
}

BriefRow* HudCard::buildRow(std::size_t index) {
  auto* row = new BriefRow(*model_, index, items_);
  row->renderOffscreen = renderOffscreen_;
  row->onGone = [this] { rowGone(); };
  row->setListName(
      QString::fromStdString(model_->sections()[model_->rows()[index].section].label.value_or("")));
  rows_[index] = row;
  return row;
}

void HudCard::matchHeaderPatterns() {
  // One header pattern per list: when one row of a section needs its controls on a line
  // of their own, every row of that section has them there.
  std::map<std::size_t, bool> twoLines;
  for (const auto& [index, row] : rows_)
    twoLines[model_->rows()[index].section] |= row->headerNeedsTwoLines();
  for (const auto& [index, row] : rows_)
    row->setHeaderOnTwoLines(twoLines[model_->rows()[index].section]);
}

BriefRow* HudCard::rowView(std::size_t index) {
  if (const auto it = rows_.find(index); it != rows_.end()) return it->second;
  const auto slot = slots_.find(index);
  if (slot == slots_.end()) return nullptr;
  BriefRow* row = buildRow(index);
  row->setFixedWidth(kWidth - 48);
  delete itemsLayout_->replaceWidget(slot->second, row);
  delete slot->second;
  slots_.erase(slot);
  if (!model_->rows()[index].gone) row->show();
  matchHeaderPatterns();
  cornerControlsLast();
  // The slot only guessed the row's height.
  if (!syncing_) {
    adjustSize();
    notifyResized();
  }
  return row;
}

void HudCard::buildDeferredRows() {
  if (slots_.empty()) return;
  syncing_ = true;  // one resize for them all, below
  while (!slots_.empty()) rowView(slots_.begin()->first);
  syncing_ = false;
  adjustSize();
  notifyResized();
}

void HudCard::sync() {
  // Only opening a more-row changes the blocks, and it always adds rows.
  if (rows_.size() + slots_.size() != model_->rows().size()) {
    layoutBlocks();
    cornerControlsLast();
  }
  syncing_ = true;
  for (auto& [index, row] : rows_) row->sync();
  syncing_ = false;
  // The done block waits until the last row's collapse has been drawn.
  const bool done = model_->doneShown() && !rowCollapsing();
  if (undoRow_ || model_->undoVisible()) {
    undoLabel()->setText(QString::fromStdString(model_->undoText()));
    undoRow_->setVisible(model_->undoVisible() && !done);
  }
  items_->setVisible(!done);
  if (footer_) footer_->setVisible(!done);
  if (receiptToggle_) receiptToggle_->setVisible(!done);
  if (done && !doneDrawn_) {
    doneDrawn_ = true;
    const auto cleared = QString::fromStdString(DayCardTitle::cleared(model_->title()));
    title_->setText(cleared);
    setAccessibleName(cleared);
    auto* veil = new Veil(doneBlock());
    veil->setShown(1);
    if (revealAnimated_ && !renderOffscreen_) {
      veil->setShown(0);
      Motion::run(doneBlock_, 0.22, Motion::easeOut(), [veil](double t) { veil->setShown(t); });
    }
  }
  if (doneBlock_) doneBlock_->setVisible(done);
  const QString hint = QString::fromStdString(model_->keyHint());
  if (!keyHint_ && !hint.isEmpty()) {
    keyHint_ = plainLabel(hint, cardFont(TypeStep::meta), Palette::white62(), this);
    keyHint_->setObjectName("keyHint");
    root_->insertWidget(root_->indexOf(items_) + 1, keyHint_);
  }
  if (keyHint_) {
    keyHint_->setText(hint);
    const bool shown = !hint.isEmpty() && !done;
    if (shown != keyHint_->isVisibleTo(this)) {
      keyHint_->setVisible(shown);
      // The card grows or shrinks by the line: the drawer refits once the turn is over.
      QTimer::singleShot(0, this, [this] {
        adjustSize();
        notifyResized();
      });
    }
  }
  ringFollowsSelection();
}

namespace {

BriefRow* rowHolding(QWidget* w, const QWidget* card) {
  for (; w && w != card; w = w->parentWidget())
    if (auto* row = qobject_cast<BriefRow*>(w)) return row;
  return nullptr;
}

// The row's controls Tab stops at, in their order.
std::vector<ClickView*> tabStops(const BriefRow& row) {
  std::vector<ClickView*> stops;
  for (auto* b : row.findChildren<ClickView*>())
    if ((b->focusPolicy() & Qt::TabFocus) && b->isVisibleTo(&row)) stops.push_back(b);
  return stops;
}

}  // namespace

void HudCard::selectionFollowsFocus(QWidget* now) {
  if (movingRing_ || !now || !isAncestorOf(now)) return;
  if (BriefRow* row = rowHolding(now, this)) model_->select(row->index());
}

void HudCard::cornerControlsLast() {
  // Widgets join the focus chain in the order they are made, and the corner controls are
  // made before every row: Tab would ring ✕ first, where Return closes the card. They come
  // after every other stop of the card, the gear before ✕ as they stand.
  std::vector<QWidget*> stops;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && isAncestorOf(w)) stops.push_back(w);
  const auto n = stops.size();
  if (n >= 2 && stops[n - 2] == gear_ && stops[n - 1] == close_) return;
  // A widget given its parent again goes to the end of its window's chain (QWidget::
  // setTabOrder in Qt 6.4 misplaces a control whose neighbours take no focus).
  // The keyboard on one of them stays there: taken off, it would fall to the next stop (a
  // row built below the first screen) and select that row.
  QWidget* focused = QApplication::focusWidget();
  const bool cornerFocused = focused && (focused == gear_ || focused == close_);
  movingRing_ = true;
  for (ClickView* corner : {gear_, close_}) {
    const QPoint at = corner->pos();
    corner->setParent(nullptr);
    corner->setParent(this);
    corner->move(at);
    corner->show();
    corner->raise();
  }
  movingRing_ = false;
  if (cornerFocused) focused->setFocus(Qt::TabFocusReason);
}

void HudCard::ringFollowsSelection() {
  const int selected = model_->selection();
  const bool moved = selected != ringSelection_;
  ringSelection_ = selected;
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !isAncestorOf(focused) || selected < 0) return;
  // The ring onto the selected row's control at `place` (its last where it has fewer); a row
  // without controls leaves no ring, and the card keeps the keys.
  const auto ringTo = [&](std::size_t place) {
    BriefRow* target = rowView(static_cast<std::size_t>(selected));
    const auto to = target ? tabStops(*target) : std::vector<ClickView*>{};
    movingRing_ = true;
    if (to.empty()) {
      window()->setFocus(Qt::OtherFocusReason);
    } else {
      to[std::min(place, to.size() - 1)]->setFocus(Qt::TabFocusReason);
    }
    movingRing_ = false;
  };
  BriefRow* ringed = rowHolding(focused, this);
  if (!ringed) {
    // The ring on a control outside the rows (✕, the gear, Undo): the arrows that move the
    // selection take it along, or Return would press a control the person has left.
    if (moved) ringTo(0);
    return;
  }
  if (ringed->index() == static_cast<std::size_t>(selected)) return;
  // The ring goes to the control in the same place on the selected row.
  const auto from = tabStops(*ringed);
  const auto at = std::find(from.begin(), from.end(), focused);
  ringTo(at == from.end() ? 0 : static_cast<std::size_t>(at - from.begin()));
}

std::optional<HudCard::KeyboardPlace> HudCard::keyboardPlace() const {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !isVisible() || !isAncestorOf(focused)) return std::nullopt;
  KeyboardPlace place;
  if (BriefRow* row = rowHolding(focused, this)) {
    place.rowKey = model_->rows()[row->index()].item.key();
    const auto stops = tabStops(*row);
    const auto at = std::find(stops.begin(), stops.end(), focused);
    if (at != stops.end()) place.control = static_cast<std::size_t>(at - stops.begin());
    return place;
  }
  place.objectName = focused->objectName();
  return place;
}

void HudCard::takeKeyboardPlace(const KeyboardPlace& place) {
  const auto& rows = model_->rows();
  std::optional<std::size_t> row;
  if (place.rowKey) {
    for (std::size_t i = 0; i < rows.size() && !row; ++i)
      if (!rows[i].gone && !rows[i].resolved && rows[i].item.key() == *place.rowKey) row = i;
    // Its row went (snoozed, done): the ring goes where the selection went.
    if (!row && model_->selection() >= 0) row = static_cast<std::size_t>(model_->selection());
  }
  if (row) {
    BriefRow* view = rowView(*row);
    const auto stops = view ? tabStops(*view) : std::vector<ClickView*>{};
    if (!stops.empty()) {
      model_->select(*row);
      movingRing_ = true;
      stops[std::min(place.control, stops.size() - 1)]->setFocus(Qt::TabFocusReason);
      movingRing_ = false;
      ringSelection_ = model_->selection();
      return;
    }
  }
  if (!place.objectName.isEmpty()) {
    auto* named = findChild<QWidget*>(place.objectName);
    if (named && named->isVisibleTo(this) && (named->focusPolicy() & Qt::TabFocus)) {
      named->setFocus(Qt::TabFocusReason);
      // The selection the new card starts with is no move of the person's: the ring stays.
      ringSelection_ = model_->selection();
      return;
    }
  }
  // Nothing like it here: the keys stay the card's, and Tab starts at its first stop.
  window()->setFocus(Qt::OtherFocusReason);
}

void HudCard::resized() {
  sync();
  adjustSize();
  notifyResized();
}

void HudCard::rowGone() {
  // A row that leaves at once does so inside sync, and the model's own resize follows.
  if (!syncing_) resized();
}

bool HudCard::rowCollapsing() const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [](const auto& entry) { return entry.second->collapsing(); });
}

void HudCard::setRenderOffscreen(bool offscreen) {
  renderOffscreen_ = offscreen;
  for (auto& [index, row] : rows_) row->renderOffscreen = offscreen;
}

void HudCard::addReceiptToggle(const std::string& label, std::function<void()> action) {
  model_->onToggleReceipt = action;
  const QString text = QString::fromStdString(label);
  auto* row = ClickView::withText(text, cardFont(TypeStep::meta), Palette::white50(), {},
                                  std::move(action), this);
  row->setFixedWidth(kWidth - 48);
  row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->takeKeyboardFocus();
  row->setFixedHeight(QFontMetrics(cardFont(TypeStep::meta)).height() + 4);
  // Above the footer, else above the done block, else last.
  const int at = footer_      ? root_->indexOf(footer_.data())
                 : doneBlock_ ? root_->indexOf(doneBlock_)
                              : root_->count();
  root_->insertWidget(at, row);
  receiptToggle_ = row;
  cornerControlsLast();
  if (model_->doneShown()) row->hide();
  adjustSize();
}

bool HudCard::handleKey(const KeyPress& key) { return model_->handleKey(key); }

void HudCard::revealDoneBlock(bool animated) {
  if (model_->doneShown()) return;
  revealAnimated_ = animated;
  model_->revealDoneBlock();
}

void HudCard::previewShowLearnedTick() {
  const auto& rows = model_->rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    BriefRow* row = rowView(i);
    if (!rows[i].hasCorrections || !row) continue;
    row->previewFreezeLearnedTick(
        QString::fromStdString(CorrectionVerb::wrongSpace("").learnedTick()));
    // What this state shows: an image of the drawer scrolls to it.
    setProperty("keyContent", QVariant::fromValue<QObject*>(row));
    break;
  }
  resized();
}

std::vector<ReviewMoreRow*> HudCard::moreRows() const {
  std::vector<ReviewMoreRow*> out;
  for (const auto& [section, more] : more_) out.push_back(more);
  return out;
}

QSize HudCard::sizeHint() const { return {kWidth, root_->sizeHint().height()}; }

void HudCard::paintEvent(QPaintEvent*) {
  // The rows below the first screen follow once it has been drawn.
  if (slots_.empty() || deferredScheduled_) return;
  deferredScheduled_ = true;
  QTimer::singleShot(0, this, [this] { buildDeferredRows(); });
}

void HudCard::resizeEvent(QResizeEvent* event) {
  IslandCard::resizeEvent(event);
  close_->move(width() - 10 - close_->width(), 10);
  gear_->move(close_->x() - 2 - gear_->width(), 10);
  close_->raise();
  gear_->raise();
}

}  // namespace lumo
