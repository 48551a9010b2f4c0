#include "app/inspector/InspectorRail.hpp"

#include "app/inspector/InspectorChrome.hpp"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListView>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <map>

#include "app/inspector/InspectorPalette.hpp"
#include "app/island/Palette.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// The rail paints its rows itself, so it reports each text it draws: whole where it fits,
// cut with "…" after its first word where it does not, the cut name still spoken whole.
TEST(InspectorRail, ReportsTheTextsItPaintsInEachRow) {
  test::qtApp();
  InspectorRail rail;
  rail.resize(220, 300);
  SpaceRow plain{"acme", "Acme", "client", CloudPolicy::redacted, 3, 1};
  SpaceRow sealed{"halden", "Halden Laboratories International Holdings Group",
                  "client", CloudPolicy::onDeviceOnly,
                  12,       4};
  rail.reload({plain, sealed}, std::nullopt);
  rail.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));

  const auto lines = dynamic_cast<const PaintedLines*>(rail.list())->paintedLines();
  ASSERT_EQ(lines.size(), 6u);  // a name, its counts and its policy per row
  EXPECT_EQ(lines[0].fullText, "Acme");
  EXPECT_EQ(lines[0].shownText, "Acme");
  EXPECT_LE(lines[0].neededSize.width(), lines[0].box.width());
  const PaintedLine& longName = lines[3];
  EXPECT_EQ(longName.fullText, "Halden Laboratories International Holdings Group");
  EXPECT_TRUE(longName.shownText.startsWith("Halden")) << longName.shownText.toStdString();
  EXPECT_TRUE(longName.shownText.endsWith(QChar(0x2026))) << longName.shownText.toStdString();
  EXPECT_TRUE(longName.wholeReachable);
  // The lock goes before a sealed name, so its box starts further in.
  EXPECT_GT(longName.box.left(), lines[0].box.left());
  const QRect viewport(rail.list()->viewport()->mapTo(rail.list(), QPoint(0, 0)),
                       rail.list()->viewport()->size());
  for (const PaintedLine& line : lines) {
    EXPECT_TRUE(viewport.contains(line.box)) << line.fullText.toStdString();
    if (line.shownText == line.fullText) {
      EXPECT_LE(line.neededSize.width(), line.box.width()) << line.fullText.toStdString();
    }
  }
}

// The tables' column titles are painted in small capitals too: each is reported as shown.
TEST(InspectorHeader, ReportsEachColumnTitleItPaints) {
  test::qtApp();
  QTableView table;
  auto* model = new InspectorTableModel(
      {{"description", "Description", 200, 40, 200}, {"source", "Source of record", 60, 60, 60}},
      [] { return 1; },
      [](int, int) {
        return InspectorCell{"x", QFont(), Qt::white};
      },
      &table);
  InspectorChrome::styleTable(&table, model, 0);
  table.resize(300, 120);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  table.horizontalHeader()->resizeSection(1, 60);

  const auto* header = dynamic_cast<const PaintedLines*>(table.horizontalHeader());
  ASSERT_NE(header, nullptr);
  const auto lines = header->paintedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].shownText, "Description");
  EXPECT_LE(lines[0].neededSize.width(), lines[0].box.width());
  EXPECT_EQ(lines[1].fullText, "Source of record");
  EXPECT_TRUE(lines[1].shownText.endsWith(QChar(0x2026))) << lines[1].shownText.toStdString();
  EXPECT_FALSE(lines[1].wholeReachable);
  EXPECT_GT(lines[1].box.left(), lines[0].box.right());
}

// The ground of a row as drawn: the colour most of its pixels share, text left aside.
QColor rowGround(const QImage& image, QRect row) {
  std::map<QRgb, int> counts;
  row = row.intersected(image.rect());
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x) ++counts[image.pixel(x, y)];
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; });
  return QColor::fromRgb(most->first);
}

// The selected row of the rail and of a table is marked 3:1 or more against the rows beside
// it, measured from the pixels drawn; the day card's rows keep their own test.
TEST(InspectorSelection, TheSelectedRowStandsOutFromItsNeighbours) {
  test::qtApp();
  InspectorRail rail;
  rail.resize(220, 300);
  std::vector<SpaceRow> rows;
  for (const char* name : {"Acme", "Borealis", "Cobalt"})
    rows.push_back(
        {QString(name).toLower().toStdString(), name, "client", CloudPolicy::redacted, 3, 1});
  rail.reload(rows, std::string("borealis"));
  rail.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rail));

  QTableView table;
  auto* model = new InspectorTableModel(
      {{"description", "Description", 200, 40, 200}}, [] { return 3; },
      [](int row, int) {
        return InspectorCell{QString("row %1").arg(row), QFont(), InspectorPalette::tertiary()};
      },
      &table);
  InspectorChrome::styleTable(&table, model, 0);
  table.resize(300, 160);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  table.selectRow(1);

  struct Case {
    const char* name;
    QAbstractItemView* view;
  };
  for (const Case& c : {Case{"rail", rail.list()}, Case{"table", &table}}) {
    QCoreApplication::processEvents();
    const QImage shot = c.view->viewport()->grab().toImage();
    const auto box = [&](int row) {
      QRect r = c.view->visualRect(c.view->model()->index(row, 0));
      if (auto* t = qobject_cast<QTableView*>(c.view)) r.setRight(t->viewport()->width() - 1);
      return QRect(r.topLeft() * shot.devicePixelRatio(), r.size() * shot.devicePixelRatio());
    };
    const QColor selected = rowGround(shot, box(1));
    for (int neighbour : {0, 2}) {
      EXPECT_GE(Palette::contrastRatio(selected, rowGround(shot, box(neighbour))), 3.0)
          << c.name << ": row 1 against row " << neighbour;
    }
  }
}

}  // namespace
}  // namespace lumo
