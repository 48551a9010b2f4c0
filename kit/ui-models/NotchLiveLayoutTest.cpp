/*
 * Checks which items notchLiveItems gives, and in what order, for an empty drawer, a now line
 * alone, and a now line with rows.
 */
#include "kit/ui-models/NotchLiveLayout.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

std::vector<NotchLiveItem::Kind> kinds(const std::vector<NotchLiveItem>& items) {
  std::vector<NotchLiveItem::Kind> out;
  for (const auto& i : items) out.push_back(i.kind);
  return out;
}

TEST(NotchLiveLayout, SectionsInOrder) {
  using K = NotchLiveItem::Kind;
  EXPECT_EQ(kinds(notchLiveItems(std::nullopt, {})), (std::vector<K>{K::caughtUp, K::footer}));
  EXPECT_EQ(kinds(notchLiveItems("Listening · 3m", {})),
            (std::vector<K>{K::caption, K::now, K::footer}));
  const std::vector<NotchBriefRow> rows = {{"a", "Acme", "send the deck"}, {"b", "", "call Ana"}};
  const auto items = notchLiveItems("drafting", rows);
  // Two captions and the now line come first, so the rows sit at 3 and 4 while their own indexes
  // are 0 and 1.
  EXPECT_EQ(kinds(items),
            (std::vector<K>{K::caption, K::now, K::caption, K::row, K::row, K::footer}));
  EXPECT_EQ(items[2].text, "NEEDS YOU TODAY");
  EXPECT_EQ(items[3].text, "Acme · send the deck");
  EXPECT_EQ(items[4].text, "call Ana");
  EXPECT_EQ(items[4].row, 1);
  EXPECT_EQ(items.back().text, "Show my day →");
}

}  // namespace
}  // namespace lumo
