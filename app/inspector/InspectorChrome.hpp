#pragma once
// The pieces every inspector table and list shares: a model over the page's rows, the
// table's look, small-caps headers and the lock glyph.
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QString>
#include <functional>
#include <vector>

#include "app/island/PaintedText.hpp"
#include "app/island/TypeScale.hpp"

class QPainter;
class QTableView;

namespace lumo {

// What one cell shows. Captured text is shown as it is: the views never read markup.
struct InspectorCell {
  QString text;
  QFont font;
  QColor color;
};

struct InspectorColumn {
  QString id;
  QString title;
  int width = 100;
  int minimum = 40;
  int maximum = 0;  // 0: no maximum
};

// A read-only table over rows the page keeps elsewhere (the view model's lists): the
// model only asks how many there are and what each cell shows.
class InspectorTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  using CellFunction = std::function<InspectorCell(int row, int column)>;
  InspectorTableModel(std::vector<InspectorColumn> columns, std::function<int()> count,
                      CellFunction cell, QObject* parent = nullptr);

  const std::vector<InspectorColumn>& columns() const { return columns_; }
  // Re-reads the rows, keeping the selected row of `view` when it still exists.
  void reload(QTableView* view);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<InspectorColumn> columns_;
  std::function<int()> count_;
  CellFunction cell_;
};

// Column titles with capitals drawn as small capitals, on the elevated background.
// Column titles in small capitals, painted; it tells the layout check what each shows.
class InspectorHeader final : public QHeaderView, public PaintedLines {
  Q_OBJECT
 public:
  explicit InspectorHeader(QWidget* parent = nullptr);
  std::vector<PaintedLine> paintedLines() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

namespace InspectorChrome {

// A flat, dark, grid-less table with 30-pixel rows, one selected row at a time, its
// columns sized from the model, `stretchColumn` taking up width changes.
void styleTable(QTableView* table, InspectorTableModel* model, int stretchColumn);
// Draws `text` in small capitals (every letter upper-cased at 0.8 of the step), left and
// centred vertically in `box`, cut with an ellipsis when it does not fit.
void paintSmallCaps(QPainter* painter, const QRectF& box, const QString& text, TypeStep step,
                    const QColor& color);
double smallCapsWidth(const QString& text, TypeStep step);
// The part of `text` paintSmallCaps draws in `width`: all of it, or a start and "…".
QString smallCapsShown(const QString& text, TypeStep step, double width);
// A closed padlock, the mark of a space sealed on-device-only.
QIcon lockIcon(const QColor& color);
void paintLock(QPainter* painter, const QRectF& box, const QColor& color);

}  // namespace InspectorChrome

}  // namespace lumo
