/*
 * Looks up needles in styled notices by byte offset and checks the style in force there, so
 * expectations follow the text and not fixed positions. The tests cover line fonts with the check
 * mark and due phrases, then the amounts of a catch notice, then text that must pass through as
 * plain characters.
 */
#include "kit/ui-models/NoticeStyle.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Gives the byte offset of the first match. A missing needle fails the test but still returns
// npos, so the caller goes on with that value.
std::size_t at(const StyledText& s, const std::string& needle) {
  const auto i = s.text.find(needle);
  EXPECT_NE(i, std::string::npos) << needle;
  return i;
}

TEST(NoticeStyle, HeadlineBodyCheckAndDuePhrases) {
  const auto s = NoticeStyle::styled("✓ Sent the deck (was due Mon)\nstill OVERDUE: the invoice");
  const auto head = s.styleAt(at(s, "Sent"));
  EXPECT_EQ(head.pointSize, 13.5);
  EXPECT_EQ(head.weight, FontWeight::semibold);
  EXPECT_EQ(head.color, PaletteColor::white96);
  EXPECT_EQ(s.styleAt(0).color, PaletteColor::green);
  EXPECT_EQ(s.styleAt(0).pointSize, 13.5);  // the mark keeps its line's font
  EXPECT_EQ(s.styleAt(at(s, "(was due Mon)")).color, PaletteColor::amber);
  EXPECT_EQ(s.styleAt(at(s, "\n")).weight, FontWeight::semibold);  // the break is line 0's
  const auto body = s.styleAt(at(s, "still"));
  EXPECT_EQ(body.pointSize, 13);
  EXPECT_EQ(body.weight, FontWeight::regular);
  EXPECT_EQ(body.color, PaletteColor::white82);
  EXPECT_EQ(s.styleAt(at(s, "OVERDUE")).color, PaletteColor::amber);
  EXPECT_EQ(s.styleAt(at(s, "OVERDUE")).pointSize, 13);
  EXPECT_EQ(s.lineSpacing, 3);
}

TEST(NoticeStyle, CatchAmountsAfterMarkerWords) {
  const auto s = NoticeStyle::styled(
      "● Sheet total $1,234.50 — not $999 and shows €12; plain 500, total 77, says $5");
  EXPECT_EQ(s.styleAt(0).color, PaletteColor::amber);
  // Three bytes into "$1,234.50" is the "2" after the comma, so this also shows that a grouping
  // comma does not end the amount.
  const auto total = s.styleAt(at(s, "$1,234.50") + 3);
  EXPECT_EQ(total.color, PaletteColor::green);
  EXPECT_TRUE(total.monospacedDigits);
  EXPECT_FALSE(total.strikethrough);
  for (const char* struck : {"$999", "€12"}) {
    const auto style = s.styleAt(at(s, struck));
    EXPECT_EQ(style.color, PaletteColor::amber) << struck;
    EXPECT_TRUE(style.strikethrough) << struck;
  }
  // "500" and "$5" follow no marker word; "77" follows "total" but has no currency sign.
  for (const char* plain : {"500", "77", "$5"}) {
    EXPECT_FALSE(s.styleAt(at(s, plain)).monospacedDigits) << plain;
  }
  // Amounts are only picked out in the catch notice.
  const auto other = NoticeStyle::styled("Sheet total $1,234.50");
  EXPECT_FALSE(other.styleAt(at(other, "$1")).monospacedDigits);
}

TEST(NoticeStyle, HostileTextStaysText) {
  const std::string html = "<b>hi</b> <img src=x>";
  EXPECT_EQ(NoticeStyle::styled(html).text, html);
  const auto bad = NoticeStyle::styled(std::string("a\xff\xfe b"));
  EXPECT_EQ(bad.text, "a\xEF\xBF\xBD\xEF\xBF\xBD b");  // each bad byte a replacement
  // The bracket before "due" never closes, so no due phrase is picked out and the text stays one
  // run.
  const auto big = NoticeStyle::styled(std::string(2048, '(') + "due");
  EXPECT_EQ(big.runs.size(), 1u);
}

}  // namespace
}  // namespace lumo
