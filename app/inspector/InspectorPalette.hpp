#pragma once
// The colours, fonts and style every inspector view shares: one dark look, whatever the
// desktop's own palette says.
#include <QColor>
#include <QFont>
#include <QPalette>

class QStyle;
class QWidget;

namespace lumo::InspectorPalette {

QColor bg();          // window, pages, tables
QColor bgElevated();  // table headers, the egress detail pane
QColor bgRail();
// The selected row of the rail and the tables: the accent, 3:1 or more against the rows
// beside it, with the row's text in primary white over it.
QColor selection();
QColor hairline();
QColor primary();
QColor secondary();
QColor tertiary();  // headers, counts, empty states, dimmed cells
QColor sealed();    // lock glyphs and the on-device-only label

QFont mono();  // times, durations, byte counts, hashes, due dates, payloads
QFont compact();
QFont compactBold();
QFont meta();  // summaries, verdicts, detail labels, rail counts
// Semibold; capitals are drawn as small capitals by paintSmallCaps.
QFont smallCaps(double size);

QPalette palette();
// Fusion with the dark palette on `root` and every widget below it (a style set on a
// widget does not reach its children by itself).
void apply(QWidget* root);

}  // namespace lumo::InspectorPalette
