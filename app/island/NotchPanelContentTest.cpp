#include "app/island/NotchPanelContent.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

TEST(NotchPanelContent, RowsAndFooterAct) {
  test::qtApp();
  NotchPanelContent content;
  std::vector<std::string> chosen;
  int day = 0;
  NotchLiveContent live{"Good morning, Ana",
                        "Listening · 3m",
                        {{"a", "Acme", "send the deck"}, {"b", "", "call Ana"}},
                        [&](const NotchBriefRow& r) { chosen.push_back(r.space); },
                        [&] { ++day; }};
  content.applyLive(live, 12);
  content.resize(content.sizeHint());
  EXPECT_EQ(content.header().text(), "Good morning, Ana");
  EXPECT_EQ(content.header().textFormat(), Qt::PlainText);
  EXPECT_GE(content.sizeHint().width(), 520);
  const auto items = content.items();
  ASSERT_EQ(items.size(), 6u);
  for (auto* item : items) QTest::mouseClick(item, Qt::LeftButton);
  EXPECT_EQ(chosen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(day, 1);

  live.onShowDay = [&] { day += 10; };  // the footer follows the latest content
  live.nowLine.reset();
  live.rows.clear();
  content.applyLive(live, 12);
  ASSERT_EQ(content.items().size(), 2u);
  EXPECT_EQ(content.items()[0]->item().kind, NotchLiveItem::Kind::caughtUp);
  QTest::mouseClick(content.items()[1], Qt::LeftButton);
  EXPECT_EQ(day, 11);
}

// The rows paint their one line themselves: each tells what it shows and the room the
// whole line needs, and keeps the whole as its spoken name once cut.
TEST(NotchPanelContent, RowsReportTheLineTheyPaint) {
  test::qtApp();
  const std::string longLine =
      "Acme: send the revised deck with the pricing notes Ana asked for on Tuesday";
  NotchLiveItemView wide({NotchLiveItem::Kind::row, "Acme: send the deck", 0});
  NotchLiveItemView narrow({NotchLiveItem::Kind::row, longLine, 1});
  wide.resize(492, wide.sizeHint().height());
  narrow.resize(300, narrow.sizeHint().height());
  EXPECT_EQ(wide.shownText(), wide.fullText());
  EXPECT_LE(wide.neededSize().width(), wide.width());
  EXPECT_GT(narrow.neededSize().width(), narrow.width());
  EXPECT_TRUE(narrow.shownText().startsWith("Acme: send")) << narrow.shownText().toStdString();
  EXPECT_TRUE(narrow.shownText().endsWith(QChar(0x2026)));
  EXPECT_EQ(narrow.accessibleName().toStdString(), longLine);
}

TEST(NotchPanelContent, DrawerAppliesOnlyTheLastOfABurst) {
  test::qtApp();
  NotchIsland drawer;
  for (const char* title : {"one", "two", "three"}) {
    drawer.setLiveContent({title, std::nullopt, {}, nullptr, nullptr});
  }
  EXPECT_EQ(drawer.liveContent().header().text(), "");
  QCoreApplication::processEvents();
  EXPECT_EQ(drawer.liveContent().header().text(), "three");
}

// A drawer that stays closed (the app at rest) makes none of its rows and measures no text,
// so it loads no fonts; the content is laid out when the drawer opens.
TEST(NotchPanelContent, AClosedDrawerBuildsItsContentOnlyWhenItLaysOut) {
  test::qtApp();
  NotchIsland drawer;
  drawer.setLiveContent(
      {"Good morning, Ana", "Listening · 3m", {{"a", "Acme", "send the deck"}}, nullptr, nullptr});
  QCoreApplication::processEvents();
  EXPECT_TRUE(drawer.panel().findChildren<NotchLiveItemView*>().isEmpty());
  auto* content = drawer.panel().findChild<NotchPanelContent*>("notchLiveContent");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->header().text(), "");

  drawer.setRenderOffscreen(true);
  drawer.setState(NotchState::expanded);
  EXPECT_EQ(content->header().text(), "Good morning, Ana");
  bool row = false;
  for (const auto* item : content->items())
    row = row || item->item().kind == NotchLiveItem::Kind::row;
  EXPECT_TRUE(row);
}

}  // namespace
}  // namespace lumo
