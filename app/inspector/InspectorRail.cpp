/*
 * Shows the spaces as a painted list and turns clicks, double clicks and menu choices into the
 * callbacks onSelect, onMerge and onSealToggle. The model and the delegate both read the rail's
 * own rows_ by reference, so reload() replaces the vector and then resets the model. Painting and
 * the layout report share railTexts(), which keeps the reported boxes equal to the drawn ones.
 * Menu and double click set pressedRow_ just while their action runs, and contextRow() turns it
 * into a space. A seal or merge changes nothing here: the new state appears with the next
 * reload().
 */
#include "app/inspector/InspectorRail.hpp"

#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "app/cards/CardLabels.hpp"
#include "app/inspector/InspectorAsker.hpp"
#include "app/inspector/InspectorChrome.hpp"
#include "app/inspector/InspectorPage.hpp"
#include "app/inspector/InspectorPalette.hpp"
#include "kit/ui-models/InspectorChoices.hpp"
#include "kit/ui-models/InspectorText.hpp"

namespace lumo {

namespace {

constexpr int kRowHeight = 56;

// Where one space's texts go in its row: the lock and name, the counts, the policy in
// small capitals. The delegate draws them; the list reports them to the layout check.
struct RailText {
  enum class Kind { name, counts, policy } kind;
  QString text;
  QRectF box;
};

// Stacks the three lines with gaps of 3 and centres the block in the row. With line heights of 16,
// 14 and 12 the total is 48, so in a 56-high row at 0 the name starts at 4, the counts at 23 and
// the policy at 40.
std::vector<RailText> railTexts(const std::vector<SpaceRow>& rows, const SpaceRow& row,
                                const QRectF& bounds) {
  const QRectF inner = bounds.adjusted(12, 0, -10, 0);
  const double nameHeight = QFontMetricsF(InspectorPalette::compactBold()).height();
  const double metaHeight = QFontMetricsF(InspectorPalette::meta()).height();
  const double capsHeight =
      QFontMetricsF(InspectorPalette::smallCaps(TypeScale::size(TypeStep::caption))).height();
  const double total = nameHeight + metaHeight + capsHeight + 6;
  double y = inner.center().y() - total / 2;
  // The shift also narrows the name's box, as its right edge stays put: in a 220-wide row a plain
  // name gets 198 from x 12, a sealed one 181 from x 29.
  const double x = inner.left() + (row.sealed() ? 17 : 0);  // after the lock
  std::vector<RailText> out;
  out.push_back({RailText::Kind::name,
                 QString::fromStdString(InspectorChoices::railName(rows, row)),
                 QRectF(x, y, inner.right() - x, nameHeight)});
  y += nameHeight + 3;
  out.push_back({RailText::Kind::counts, QString::fromStdString(InspectorText::countsLine(row)),
                 QRectF(inner.left(), y, inner.width(), metaHeight)});
  y += metaHeight + 3;
  out.push_back({RailText::Kind::policy, QString::fromStdString(label(row.policy)),
                 QRectF(inner.left(), y, inner.width(), capsHeight)});
  return out;
}

// Meant for the name and the counts. A policy would come out as meta(), which is not the font it
// is drawn in, so the callers branch off to the small-capitals functions first.
QFont railFont(RailText::Kind kind) {
  return kind == RailText::Kind::name ? InspectorPalette::compactBold() : InspectorPalette::meta();
}

// What a text shows in its box, and how wide the whole of it is.
QString shownIn(const RailText& t) {
  if (t.kind == RailText::Kind::policy) {
    return InspectorChrome::smallCapsShown(t.text, TypeStep::caption, t.box.width());
  }
  return QFontMetricsF(railFont(t.kind)).elidedText(t.text, Qt::ElideRight, t.box.width());
}

double neededWidth(const RailText& t) {
  if (t.kind == RailText::Kind::policy) {
    return InspectorChrome::smallCapsWidth(t.text, TypeStep::caption);
  }
  return QFontMetricsF(railFont(t.kind)).horizontalAdvance(t.text);
}

// Draws one space.
class RailDelegate final : public QStyledItemDelegate {
 public:
  RailDelegate(const std::vector<SpaceRow>& rows, QObject* parent)
      : QStyledItemDelegate(parent), rows_(rows) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The same height for every row, which the list's uniform item sizes rely on.
    return {option.rect.width(), kRowHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return;
    const SpaceRow& row = rows_[index.row()];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
      QPainterPath path;
      path.addRoundedRect(bounds.adjusted(6, 2, -6, -2), 6, 6);
      painter->fillPath(path, InspectorPalette::selection());
    }
    for (const RailText& t : railTexts(rows_, row, bounds)) {
      switch (t.kind) {
        case RailText::Kind::name:
          if (row.sealed()) {
            // Fills the 17 that railTexts() left free: a 12-wide lock and a gap of 5. It is
            // centred on the name's line, so a 16-high line puts it 2 below the top.
            InspectorChrome::paintLock(
                painter, QRectF(t.box.left() - 17, t.box.top() + (t.box.height() - 12) / 2, 12, 12),
                InspectorPalette::sealed());
          }
          // A sealed name is dimmed, except in the selected row, where it has to stand out against
          // the accent.
          painter->setPen(row.sealed() && !selected ? InspectorPalette::secondary()
                                                    : InspectorPalette::primary());
          break;
        case RailText::Kind::counts:
          painter->setPen(selected ? InspectorPalette::primary() : InspectorPalette::tertiary());
          break;
        case RailText::Kind::policy:
          // Greys fade into the selection's accent: over it every text is primary white.
          InspectorChrome::paintSmallCaps(painter, t.box, t.text, TypeStep::caption,
                                          selected       ? InspectorPalette::primary()
                                          : row.sealed() ? InspectorPalette::sealed()
                                                         : InspectorPalette::tertiary());
          // The text is already drawn; falling through to the shared code below would draw it a
          // second time in the wrong font.
          continue;
      }
      painter->setFont(railFont(t.kind));
      painter->drawText(t.box, Qt::AlignLeft | Qt::AlignVCenter, shownIn(t));
    }
    painter->restore();
  }

  const std::vector<SpaceRow>& rows() const { return rows_; }

 private:
  // The rail's own vector, not a copy: a reload shows here without handing the rows over again.
  const std::vector<SpaceRow>& rows_;
};

}  // namespace

class InspectorRail::Model final : public QAbstractListModel {
 public:
  Model(const std::vector<SpaceRow>& rows, QObject* parent)
      : QAbstractListModel(parent), rows_(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat list: the rows themselves have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SpaceRow& row = rows_[index.row()];
    // The delegate draws from the rows directly, so this text is not what appears on screen. It
    // puts the lock into words for screen readers.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
      const std::string name = InspectorChoices::railName(rows_, row);
      return QString::fromStdString(row.sealed() ? "sealed " + name : name);
    }
    if (role == Qt::UserRole) return QString::fromStdString(row.id);
    return {};
  }
  // The rows are replaced as a whole, not edited one by one, so the view is told to drop its
  // layout, selection and current row and read the count afresh.
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  const std::vector<SpaceRow>& rows_;
};

// Walks the rows in view and lays each out from its visualRect(), the box paint() gets too. A
// partly visible row reports its three texts in full; two visible rows give six lines. Without a
// model or with another delegate the list is empty.
std::vector<PaintedLine> InspectorRailList::paintedLines() const {
  std::vector<PaintedLine> out;
  const auto* delegate = dynamic_cast<const RailDelegate*>(itemDelegate());
  if (!delegate || !model()) return out;
  const QRect seen = viewport()->rect();
  for (int i = 0; i < model()->rowCount(); ++i) {
    const QModelIndex index = model()->index(i, 0);
    const QRect rowBox = visualRect(index);
    if (i >= static_cast<int>(delegate->rows().size()) || !rowBox.intersects(seen)) continue;
    const QString tip = index.data(Qt::ToolTipRole).toString();
    const QString spoken = index.data(Qt::AccessibleTextRole).toString();
    // Row boxes are in viewport coordinates, while the report is in those of the list widget.
    const QPoint offset = viewport()->mapTo(this, QPoint(0, 0));
    for (const RailText& t : railTexts(delegate->rows(), delegate->rows()[i], rowBox)) {
      const int height = static_cast<int>(std::ceil(
          t.kind == RailText::Kind::policy
              ? QFontMetricsF(InspectorPalette::smallCaps(TypeScale::size(TypeStep::caption)))
                    .height()
              : QFontMetricsF(railFont(t.kind)).height()));
      // The width is rounded up, 45.2 to 46, so a text that barely overflows is not reported as
      // fitting. The last value says whether the whole text can be had elsewhere: the model gives
      // no tooltip, so that rests on the spoken text, which is built from the name and not from
      // the counts or policy.
      out.push_back({t.text, shownIn(t), QSize(static_cast<int>(std::ceil(neededWidth(t))), height),
                     t.box.toAlignedRect().translated(offset),
                     tip.contains(t.text) || spoken.contains(t.text)});
    }
  }
  return out;
}

void InspectorRailList::mousePressEvent(QMouseEvent* event) {
  // A right press only opens the menu: the selection, and with it the facts page, stays.
  if (event->button() == Qt::RightButton) {
    // The menu still opens, because Qt delivers the context menu request as an event of its own.
    event->accept();
    return;
  }
  if (!indexAt(event->position().toPoint()).isValid() && event->button() == Qt::LeftButton) {
    clearSelection();
    setCurrentIndex(QModelIndex());
    return;
  }
  QListView::mousePressEvent(event);
}

InspectorRail::InspectorRail(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("inspectorRail"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, InspectorPalette::bgRail());
  // Item views fill their ground with Base, and this palette goes on the list as well.
  p.setColor(QPalette::Base, InspectorPalette::bgRail());
  setPalette(p);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 14, 0, 0);
  layout->setSpacing(10);
  auto* title = new SmallCapsLabel(QStringLiteral("Spaces"), TypeStep::caption,
                                   InspectorPalette::tertiary(), this);
  title->setObjectName(QStringLiteral("railTitle"));
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(16, 0, 12, 0);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  layout->addLayout(titleRow);
  layout->addWidget(InspectorPage::separator(this));

  list_ = new InspectorRailList(this);
  list_->setObjectName(QStringLiteral("railList"));
  model_ = new Model(rows_, this);
  list_->setModel(model_);
  list_->setItemDelegate(new RailDelegate(rows_, list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setPalette(p);
  layout->addWidget(list_, 1);

  // setModel() gives the list a new selection model, so this connection has to come after it.
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { selectionChanged(); });
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { showContextMenu(at); });
  connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    pressedRow_ = index.row();
    showMergeSheet();
    pressedRow_ = -1;
  });
}

InspectorRail::~InspectorRail() = default;

// Finds the selection again by id, so it survives a change of order. In both branches onSelect is
// called before this returns, so a handler that calls reload() would re-enter it.
void InspectorRail::reload(const std::vector<SpaceRow>& rows,
                           const std::optional<std::string>& selected) {
  rows_ = rows;
  model_->reset();
  int index = -1;
  for (int i = 0; selected && i < static_cast<int>(rows_.size()); ++i) {
    if (rows_[i].id == *selected) index = i;
  }
  if (index < 0) {
    list_->clearSelection();
    list_->setCurrentIndex(QModelIndex());
    // A reset already dropped the selection without telling anyone.
    selectionChanged();
  } else {
    list_->selectionModel()->setCurrentIndex(model_->index(index),
                                             QItemSelectionModel::ClearAndSelect);
  }
}

void InspectorRail::selectionChanged() {
  if (!onSelect) return;
  const auto picked = list_->selectionModel()->selectedIndexes();
  if (picked.isEmpty() || picked.first().row() >= static_cast<int>(rows_.size())) {
    onSelect(std::nullopt);
  } else {
    // The id is copied into the optional, so it stays valid even if the handler replaces the rows.
    onSelect(rows_[picked.first().row()].id);
  }
}

// The pressed row wins over the selected one: a right press on row 2 while row 0 is selected
// yields row 2. The space is returned as a copy, so callers can keep using its id while a callback
// reloads the rows.
std::optional<SpaceRow> InspectorRail::contextRow() const {
  int row = pressedRow_;
  if (row < 0) {
    const auto picked = list_->selectionModel()->selectedIndexes();
    if (!picked.isEmpty()) row = picked.first().row();
  }
  if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[row];
}

void InspectorRail::showContextMenu(const QPoint& at) {
  // Qt gives `at` in viewport coordinates for item views. Below the last row this becomes -1, and
  // the actions fall back to the selected row.
  pressedRow_ = list_->indexAt(at).row();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("railMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The row is fixed when the menu opens; the menu's actions run after it closed.
  const int row = pressedRow_;
  // Wraps an action so that pressedRow_ holds the captured row for the length of the call, then
  // goes back to -1.
  auto act = [this, row](void (InspectorRail::*action)()) {
    return [this, row, action] {
      pressedRow_ = row;
      (this->*action)();
      pressedRow_ = -1;
    };
  };
  // Queued, so the merge sheet opens from the event loop and not from inside the menu's own click
  // handling.
  connect(menu->addAction(QStringLiteral("Merge into…")), &QAction::triggered, this,
          act(&InspectorRail::showMergeSheet), Qt::QueuedConnection);
  connect(menu->addAction(QStringLiteral("Toggle on-device-only (seal)")), &QAction::triggered,
          this, act(&InspectorRail::toggleSealFromMenu), Qt::QueuedConnection);
  pressedRow_ = -1;
  // A menu is a window of its own and does not take over the rail's palette.
  InspectorPalette::apply(menu);
  menu->popup(list_->viewport()->mapToGlobal(at));
}

void InspectorRail::toggleSealFromMenu() {
  const auto row = contextRow();
  if (!row || !onSealToggle) return;
  // Unsealing leads to redacted, whatever policy the space had before it was sealed.
  onSealToggle(row->id, row->sealed() ? CloudPolicy::redacted : CloudPolicy::onDeviceOnly);
}

void InspectorRail::showMergeSheet() {
  const auto row = contextRow();
  if (!row || rows_.size() < 2 || !asker_) return;
  const auto candidates = InspectorChoices::candidates(rows_, row->id);
  std::vector<std::string> titles;
  // Kept in the order of the candidates, because the answer comes back as an index into these
  // titles.
  for (const auto& c : candidates) titles.push_back(c.title);
  const auto chosen =
      asker_->choose(InspectorText::mergeMessage(*row), InspectorText::mergeInfo, titles, "Merge");
  // No answer or an index outside the list ends here without a merge.
  if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(candidates.size())) return;
  if (onMerge) onMerge(row->id, candidates[*chosen].id);
}

}  // namespace lumo
