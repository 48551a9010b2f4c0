#include "app/inspector/InspectorChrome.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIconEngine>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <cmath>

#include "app/inspector/InspectorPalette.hpp"

namespace lumo {

InspectorTableModel::InspectorTableModel(std::vector<InspectorColumn> columns,
                                         std::function<int()> count, CellFunction cell,
                                         QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::move(columns)),
      count_(std::move(count)),
      cell_(std::move(cell)) {}

void InspectorTableModel::reload(QTableView* view) {
  const QModelIndex current = view ? view->currentIndex() : QModelIndex();
  const int row = current.isValid() ? current.row() : -1;
  beginResetModel();
  endResetModel();
  if (view && row >= 0 && row < rowCount()) {
    view->selectionModel()->setCurrentIndex(
        index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

int InspectorTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !count_ ? 0 : count_();
}

int InspectorTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant InspectorTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::FontRole && role != Qt::ForegroundRole) return {};
  const InspectorCell cell = cell_(index.row(), index.column());
  if (role == Qt::DisplayRole) return cell.text;
  if (role == Qt::FontRole) return cell.font;
  return cell.color;
}

QVariant InspectorTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return columns_[section].title;
  return {};
}

InspectorHeader::InspectorHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setHighlightSections(false);
  setSectionsClickable(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFixedHeight(24);
}

namespace {
// Where a column's title is drawn inside its section.
QRectF titleBox(const QRect& section) { return QRectF(section).adjusted(6, 0, -6, 0); }
}  // namespace

void InspectorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, InspectorPalette::bgElevated());
  const QString title =
      model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  InspectorChrome::paintSmallCaps(painter, titleBox(rect), title, TypeStep::caption,
                                  InspectorPalette::tertiary());
  painter->restore();
}

std::vector<PaintedLine> InspectorHeader::paintedLines() const {
  std::vector<PaintedLine> out;
  if (!model()) return out;
  const QRect seen = viewport()->rect();
  const QPoint offset = viewport()->mapTo(this, QPoint(0, 0));
  const int height = static_cast<int>(std::ceil(
      QFontMetricsF(InspectorPalette::smallCaps(TypeScale::size(TypeStep::caption))).height()));
  for (int i = 0; i < count(); ++i) {
    if (isSectionHidden(i)) continue;
    const QRect section(sectionViewportPosition(i), 0, sectionSize(i), viewport()->height());
    if (!section.intersects(seen)) continue;
    const QString title = model()->headerData(i, orientation()).toString();
    const QString tip = model()->headerData(i, orientation(), Qt::ToolTipRole).toString();
    const QRectF box = titleBox(section);
    out.push_back({title, InspectorChrome::smallCapsShown(title, TypeStep::caption, box.width()),
                   QSize(static_cast<int>(
                             std::ceil(InspectorChrome::smallCapsWidth(title, TypeStep::caption))),
                         height),
                   box.toAlignedRect().translated(offset), tip.contains(title)});
  }
  return out;
}

namespace {

// Qt stretches a column down to a few points: this one keeps its least width, the table
// scrolling sideways, and stretches again once there is room.
class StretchHold : public QObject {
 public:
  StretchHold(QTableView* table, QHeaderView* header, int least, int column)
      : QObject(table), table_(table), header_(header), least_(least), column_(column) {
    table->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) hold();
    return false;
  }

 private:
  void hold() {
    int others = 0;
    for (int i = 0; i < header_->count(); ++i) {
      if (i != column_ && !header_->isSectionHidden(i)) others += header_->sectionSize(i);
    }
    const bool narrow = table_->viewport()->width() - others < least_;
    const auto mode = narrow ? QHeaderView::Interactive : QHeaderView::Stretch;
    if (header_->sectionResizeMode(column_) != mode) header_->setSectionResizeMode(column_, mode);
    if (narrow && header_->sectionSize(column_) != least_) header_->resizeSection(column_, least_);
  }

  QTableView* table_;
  QHeaderView* header_;
  int least_, column_;
};

}  // namespace

namespace InspectorChrome {

void styleTable(QTableView* table, InspectorTableModel* model, int stretchColumn) {
  table->setHorizontalHeader(new InspectorHeader(table));
  table->setModel(model);
  table->setShowGrid(false);
  table->setAlternatingRowColors(false);
  table->setFrameShape(QFrame::NoFrame);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table for the next control; the arrows move within it.
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideRight);
  // Sideways only when the stretched column would narrow below its least width (a short
  // screen); otherwise the columns fill the width and no bar shows.
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(30);
  QPalette p = table->palette();
  p.setColor(QPalette::Base, InspectorPalette::bg());
  // The selected row stands out from its neighbours in the rail's selection colour, whether
  // the window is active or not.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Highlight, InspectorPalette::selection());
    p.setColor(group, QPalette::HighlightedText, InspectorPalette::primary());
  }
  table->setPalette(p);
  auto* header = table->horizontalHeader();
  header->setMinimumSectionSize(20);
  const auto& columns = model->columns();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    header->setSectionResizeMode(
        i, i == stretchColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
    header->resizeSection(i, columns[i].width);
  }
  if (stretchColumn >= 0 && stretchColumn < static_cast<int>(columns.size())) {
    new StretchHold(table, header, columns[stretchColumn].minimum, stretchColumn);
  }
  // Qt has no per-column bounds: a drag is held inside them here.
  QObject::connect(header, &QHeaderView::sectionResized, table,
                   [header, model](int index, int, int size) {
                     const auto& c = model->columns();
                     if (index < 0 || index >= static_cast<int>(c.size())) return;
                     if (header->sectionResizeMode(index) == QHeaderView::Stretch) return;
                     int bounded = std::max(size, c[index].minimum);
                     if (c[index].maximum > 0) bounded = std::min(bounded, c[index].maximum);
                     if (bounded != size) header->resizeSection(index, bounded);
                   });
}

double smallCapsWidth(const QString& text, TypeStep step) {
  const double size = TypeScale::size(step);
  QFont big = InspectorPalette::smallCaps(size);
  QFont small = InspectorPalette::smallCaps(size * 0.8);
  const QFontMetricsF bigMetrics(big), smallMetrics(small);
  double width = 0;
  for (const QChar c : text.toUpper())
    width += c.isLetter() ? smallMetrics.horizontalAdvance(c) : bigMetrics.horizontalAdvance(c);
  return width;
}

QString smallCapsShown(const QString& text, TypeStep step, double width) {
  if (smallCapsWidth(text, step) <= width) return text;
  const double size = TypeScale::size(step);
  const QFontMetricsF bigMetrics(InspectorPalette::smallCaps(size));
  const QFontMetricsF smallMetrics(InspectorPalette::smallCaps(size * 0.8));
  const QString ellipsis = QStringLiteral("…");
  double x = bigMetrics.horizontalAdvance(ellipsis);
  QString shown;
  for (const QChar c : text) {
    const QChar upper = c.toUpper();
    x += upper.isLetter() ? smallMetrics.horizontalAdvance(upper)
                          : bigMetrics.horizontalAdvance(upper);
    if (x > width) break;
    shown += c;
  }
  return shown + ellipsis;
}

void paintSmallCaps(QPainter* painter, const QRectF& box, const QString& text, TypeStep step,
                    const QColor& color) {
  const double size = TypeScale::size(step);
  const QFont big = InspectorPalette::smallCaps(size);
  const QFont small = InspectorPalette::smallCaps(size * 0.8);
  const QFontMetricsF bigMetrics(big), smallMetrics(small);
  const double baseline = box.center().y() + (bigMetrics.ascent() - bigMetrics.descent()) / 2;
  painter->save();
  painter->setPen(color);
  double x = box.left();
  // Every letter a small capital, as the cards' section labels draw them.
  for (const QChar c : smallCapsShown(text, step, box.width()).toUpper()) {
    const bool upper = c.isLetter();
    painter->setFont(upper ? small : big);
    painter->drawText(QPointF(x, baseline), QString(c));
    x += upper ? smallMetrics.horizontalAdvance(c) : bigMetrics.horizontalAdvance(c);
  }
  painter->restore();
}

void paintLock(QPainter* painter, const QRectF& box, const QColor& color) {
  const double s = std::min(box.width(), box.height());
  const QRectF square(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(color, std::max(1.0, s * 0.13));
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  QPainterPath shackle;
  const double w = s * 0.46;
  const double left = square.center().x() - w / 2;
  const double top = square.top() + s * 0.08;
  shackle.moveTo(left, square.top() + s * 0.48);
  shackle.lineTo(left, top + w / 2);
  shackle.arcTo(QRectF(left, top, w, w), 180, -180);
  shackle.lineTo(left + w, square.top() + s * 0.48);
  painter->drawPath(shackle);
  painter->setPen(Qt::NoPen);
  painter->setBrush(color);
  painter->drawRoundedRect(
      QRectF(square.left() + s * 0.14, square.top() + s * 0.44, s * 0.72, s * 0.50), s * 0.08,
      s * 0.08);
  painter->restore();
}

namespace {

class LockEngine final : public QIconEngine {
 public:
  explicit LockEngine(QColor color) : color_(color) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    paintLock(painter, rect, color_);
  }
  QIconEngine* clone() const override { return new LockEngine(color_); }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(), size), mode, state);
    return pixmap;
  }

 private:
  QColor color_;
};

}  // namespace

QIcon lockIcon(const QColor& color) { return QIcon(new LockEngine(color)); }

}  // namespace InspectorChrome

}  // namespace lumo
