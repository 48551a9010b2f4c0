#include "kit/extraction/ContentDistiller.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

Observation observation(std::optional<std::string> text, std::string at = "2026-07-06T09:00:00Z") {
  Observation o;
  o.at = at;
  o.until = at;
  o.app = "org.mozilla.thunderbird";
  o.appName = "Thunderbird";
  o.title = "Inbox";
  o.text = std::move(text);
  return o;
}

TEST(ContentDistiller, StripsChrome) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Archived Chats  Chats Search Table Options  \n ", ""},
      {"Q R S quarterly report", "quarterly report"},
      {"Q R report", "Q R report"},
      {"q r s report", "q r s report"},
      {"Home >Settings", "Home >Settings"},
      {"home > settings", "home > settings"},
      {"Home > Settings", "Settings"},
      {"line one\n\nline two", "line one line two"},
      {"line one\nline two", "line one\nline two"},
      {"  Budget\t\tQ3  ", "Budget Q3"},
      {"Sheet NameDuplicate SheetTotals", "Totals"},
      {"Chats Q Search the deck", "the deck"},
      {"wide\u00A0\u2003gap", "wide gap"},
      {"no\u00A0break \u2003here", "no\u00A0break here"},
      {"Über A B C D uns", "Über uns"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ContentDistiller::stripChrome(in), out) << in;
}

// The cleaning scans read several bytes a step: a run is found wherever it starts.
TEST(ContentDistiller, CleansRunsAtAnyOffset) {
  for (std::size_t at = 1; at < 30; ++at) {
    const std::string before(at, 'x'), after(30 - at, 'y');
    for (const std::string run : {"  ", "\t\n", " \u00A0", "\u2003 "}) {
      EXPECT_EQ(ContentDistiller::stripChrome(before + run + after), before + " " + after) << at;
    }
    EXPECT_EQ(ContentDistiller::stripChrome(before + " Q R S " + after), before + " " + after)
        << at;
    EXPECT_EQ(ContentDistiller::stripChrome(before + " Q R " + after), before + " Q R " + after)
        << at;
  }
}

TEST(ContentDistiller, BlockKeysIgnoreCaseWhiteSpaceAndTheTail) {
  EXPECT_EQ(ContentDistiller::blockKey("Invoice #42 for the client"),
            ContentDistiller::blockKey("invoice #42\n  for   the\tclient"));
  EXPECT_EQ(ContentDistiller::blockKey("Invoice #42"), "invoice#42");
  const std::string head(120, 'x');
  EXPECT_EQ(ContentDistiller::blockKey(head + "A"), ContentDistiller::blockKey(head + " b c"));
  EXPECT_EQ(ContentDistiller::blockKey(head), head);
  EXPECT_NE(ContentDistiller::blockKey("Invoice #42"), ContentDistiller::blockKey("Invoice #43"));
  EXPECT_EQ(ContentDistiller::blockKey("NO\u00A0BREAK\u2003SPACE"), "nobreakspace");
}

// Plain ASCII keys are cut byte by byte; each must match what the full Unicode cut gives.
TEST(ContentDistiller, AsciiBlockKeysMatchTheUnicodeCut) {
  for (int c = 1; c < 0x80; ++c) {
    const std::string ascii = std::string("A") + char(c) + "Z";
    EXPECT_EQ(ContentDistiller::blockKey(ascii + "\u00C9"),
              ContentDistiller::blockKey(ascii) + "\u00E9")
        << c;
  }
  // An accent after the 120th letter joins it; one after the 121st does not matter.
  const std::string head(119, 'x');
  EXPECT_EQ(ContentDistiller::blockKey(head + "e\u0301z"), head + "\u00E9");
  EXPECT_EQ(ContentDistiller::blockKey(head + "E z\u0301"), head + "e");
}

TEST(ContentDistiller, CutsADayIntoDistinctBlocks) {
  const std::string sentence = "We agreed to send the revised proposal to Acme.";  // 47 characters
  const std::vector<Observation> day = {
      observation(std::nullopt),
      observation("Too short to matter."),
      observation("Archived Chats " + sentence + " " + sentence, "2026-07-06T09:01:00Z"),
      observation(sentence + "\n" + sentence + "  ", "2026-07-06T09:02:00Z"),
      observation("WE AGREED to send the revised proposal to Acme. we agreed to send the revised "
                  "proposal to acme.",
                  "2026-07-06T09:03:00Z"),
      observation(
          "A longer and different block about the quarterly budget review for Globex Corp. It "
          "covers salaries, travel and the new office lease in some detail.",
          "2026-07-06T09:04:00Z"),
  };
  const auto blocks = ContentDistiller::distinctBlocksWithSource(day, 50, 20);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].text, day[5].text);
  // Same key, same length: the earliest stays.
  EXPECT_EQ(blocks[1].text, sentence + " " + sentence);
  EXPECT_EQ(blocks[1].source, day[2]);
  EXPECT_EQ(ContentDistiller::distinctBlocks(day, 50, 20),
            (std::vector<std::string>{blocks[0].text, blocks[1].text}));

  // Past the first 120 characters of the key, a longer text replaces the kept one.
  const std::string four = sentence + " " + sentence + " " + sentence + " " + sentence;
  const auto longer = ContentDistiller::distinctBlocks(
      {observation(four), observation(four + " And more.")}, 50, 20);
  EXPECT_EQ(longer, std::vector<std::string>{four + " And more."});
}

TEST(ContentDistiller, KeepsTheLongestUpToTheLimit) {
  std::vector<Observation> day;
  for (int i = 0; i < 25; ++i)
    day.push_back(observation("Block " + std::to_string(100 + i) + std::string(60 + i, '.')));
  const auto blocks = ContentDistiller::distinctBlocks(day, 50, 20);
  ASSERT_EQ(blocks.size(), 20u);
  EXPECT_EQ(blocks.front(), *day[24].text);
  EXPECT_EQ(blocks.back(), *day[5].text);
  EXPECT_TRUE(ContentDistiller::distinctBlocks(day, 50, 0).empty());

  const auto empties =
      ContentDistiller::distinctBlocks({observation(""), observation(" Table Options ")}, 0, 20);
  EXPECT_EQ(empties, std::vector<std::string>{""});

  const std::string sentence = "Renewal of the Acme contract is due soon.";  // 41 characters
  auto one = observation("  " + sentence + " " + sentence + " " + sentence + "\n");
  one.title = "Renewal";
  const auto single = ContentDistiller::distinctBlocksWithSource({one}, 50, 20);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].source, one);
}

TEST(ContentDistiller, AnchorsToTheFirstCompanyLikeEntity) {
  using K = EntityKind;
  using R = EntityRole;
  struct Case {
    std::vector<ExtractedEntity> entities;
    std::optional<std::string> anchor;
  };
  const std::vector<Case> cases = {
      {{{"Ana", K::person, R::client},
        {"Stripe", K::company, R::vendor},
        {"Acme", K::company, R::client}},
       "Acme"},
      {{{"Falcon", K::unknown, R::project}}, "Falcon"},
      {{{" Our Co ", K::company, R::selfCompany}}, " Our Co "},
      {{{"Misc", K::company, R::other}, {"Bob", K::person, R::person}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    InteractionExtraction x;
    x.entities = c.entities;
    EXPECT_EQ(ContentDistiller::anchorCompany(x), c.anchor);
  }
}

}  // namespace
}  // namespace lumo
