#include "app/inspector/InspectorRail.hpp"

#include "app/inspector/InspectorChrome.hpp"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListView>
#include <QTableView>
#include <QTest>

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

}  // namespace
}  // namespace lumo
