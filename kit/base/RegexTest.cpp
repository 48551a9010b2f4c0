/*
 * Exercises Regex against real ICU: byte offsets, groups, replacement, options, pattern errors,
 * limits, escaping and use from several threads. The limited calls are checked for nullopt as
 * distinct from an ordinary "no match" result.
 */
#include "kit/base/Regex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/base/Error.hpp"

namespace lumo {
namespace {

TEST(Regex, FindReportsByteOffsetsIntoNonAsciiText) {
  struct Case {
    std::string pattern, text;
    std::size_t begin, end;
    std::string match;
  };
  const std::vector<Case> cases = {
      {"b", "abc", 1, 2, "b"},
      {"\u00E9t\u00E9", "caf\u00E9 \u00E9t\u00E9", 6, 11, "\u00E9t\u00E9"},
      {"\\d+", "\U0001F469\u200D\U0001F469\u200D\U0001F467 42", 19, 21,
       "42"},  // after a ZWJ family
      {"x", "\u65E5\u672Cx", 6, 7, "x"},
      {"\\p{L}+", "12 \u00DCber", 3, 8, "\u00DCber"},
      {"b",
       "a\x80"
       "b",
       2, 3, "b"},  // an invalid byte keeps later offsets exact
  };
  for (const auto& c : cases) {
    const auto m = Regex(c.pattern).find(c.text);
    ASSERT_TRUE(m) << c.pattern;
    EXPECT_EQ(m->begin, c.begin) << c.pattern;
    EXPECT_EQ(m->end, c.end) << c.pattern;
    EXPECT_EQ(m->text, c.match) << c.pattern;
    // Cutting the original text by the offsets shows that they fit the caller's bytes and not the
    // UTF-16 copy.
    EXPECT_EQ(c.text.substr(m->begin, m->end - m->begin), c.match) << c.pattern;
  }
  EXPECT_FALSE(Regex("z").find("abc"));
}

TEST(Regex, FindAllWithGroups) {
  const Regex re("(\\w+)@(\\w+)(\\.org)?");
  const auto all = re.findAll("m\u00FCller@example.org, ann@test and \u00E9@x.org");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text, "m\u00FCller@example.org");
  EXPECT_EQ(all[0].groups,
            (std::vector<std::optional<std::string>>{"m\u00FCller", "example", ".org"}));
  EXPECT_EQ(all[1].text, "ann@test");
  EXPECT_EQ(all[1].groups[2], std::nullopt);  // unmatched optional group
  EXPECT_EQ(all[2].begin, std::string("m\u00FCller@example.org, ann@test and ").size());
  EXPECT_EQ(all[2].groups[0], "\u00E9");
  EXPECT_TRUE(re.findAll("none here").empty());
  // No x occurs, so x* matches empty at 0, 1 and 2, the last being the end of the text.
  EXPECT_EQ(Regex("x*").findAll("ab").size(), 3u);  // empty matches advance
}

TEST(Regex, ReplaceAllMatchAndSearch) {
  EXPECT_EQ(Regex("(\\d{3})-(\\d{4})").replaceAll("call 555-1234 or 555-9876", "$2/$1"),
            "call 1234/555 or 9876/555");
  EXPECT_EQ(Regex("\u00E9").replaceAll("\u00E9t\u00E9", "e"), "ete");
  // A bare $ in a replacement starts a group reference, so literal dollars need a backslash.
  EXPECT_EQ(Regex("\\$").replaceAll("a$b", "\\$\\$"), "a$$b");
  EXPECT_TRUE(Regex("^\\d+$").matches("2024"));
  EXPECT_FALSE(Regex("\\d+").matches("2024a"));
  EXPECT_TRUE(Regex("\\d+").search("2024a"));
  EXPECT_FALSE(Regex("^b").search("ab"));
}

TEST(Regex, Options) {
  EXPECT_TRUE(Regex("stra\u00DFe", {.caseInsensitive = true}).search("STRASSE"));
  EXPECT_TRUE(Regex("\u00C9T\u00C9", {.caseInsensitive = true}).search("\u00E9t\u00E9"));
  EXPECT_FALSE(Regex("abc").search("ABC"));
  EXPECT_TRUE(Regex("^b$", {.multiline = true}).search("a\nb\nc"));
  EXPECT_FALSE(Regex("^b$").search("a\nb\nc"));
  EXPECT_TRUE(Regex("a.b", {.dotAll = true}).search("a\nb"));
  EXPECT_FALSE(Regex("a.b").search("a\nb"));
}

TEST(Regex, BadPatternThrowsWithReason) {
  for (const char* pattern : {"(", "[a-", "a{2,1}", "*a", "\\p{NoSuchProperty}"}) {
    try {
      Regex re(pattern);
      ADD_FAILURE() << "compiled: " << pattern;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(pattern), std::string::npos) << e.what();
    }
  }
  // The pattern is valid here; the missing group shows up only when the replacement is applied to
  // a match.
  EXPECT_THROW(Regex("(a)").replaceAll("a", "$2"), Error);
}

TEST(Regex, CatastrophicBacktrackingFailsClosedUnderALimit) {
  // Forty a's can be divided among the repeats of the group in 2^39 ways, and each fails at $
  // because of the final b.
  const Regex re("(a+)+$");
  const std::string text = std::string(40, 'a') + "b";
  EXPECT_EQ(re.trySearch(text, 5), std::nullopt);
  EXPECT_EQ(re.tryFindAll(text, 5), std::nullopt);
  EXPECT_EQ(re.tryReplaceAll(text, "x", 5), std::nullopt);
  // The same limit is plenty for ordinary input.
  EXPECT_EQ(re.trySearch("aaaa", 5), true);
  // Nothing matches before the b, so the text comes back unchanged, which is a finished result and
  // not nullopt.
  EXPECT_EQ(re.tryReplaceAll("aaab", "x", 5), "aaab");
  const auto all = Regex("\\d+").tryFindAll("1 22 333", kUntrustedRegexLimitMs);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 3u);
}

TEST(Regex, EscapeMatchesTheLiteral) {
  for (const std::string literal :
       {"a.b*c", "(1+1)=2?", "[x]{y}|z^$", "back\\slash \\E \\Q", "\u00E9-\U0001F600 #~&", ""}) {
    const Regex re(Regex::escape(literal));
    EXPECT_TRUE(re.matches(literal)) << literal;
    // An empty pattern matches at all three positions of "<>", hence three marks.
    EXPECT_EQ(re.replaceAll("<" + literal + ">", "!"), literal.empty() ? "!<!>!" : "<!>")
        << literal;
  }
}

TEST(Regex, SharedAcrossThreads) {
  // not soaked: in memory, nothing kept.
  const Regex re("(\\p{L}+)\\s(\\d+)");
  const Regex copy = re;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> hits(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Odd threads use the copy and even ones the original, so both reach the same compiled
        // pattern at once.
        const auto m = (t % 2 ? copy : re).find("item \u00E9t\u00E9 " + std::to_string(i));
        if (m && m->groups[1] == std::to_string(i)) ++hits[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(hits, std::vector<int>(4, 200));
  EXPECT_EQ(copy.pattern(), re.pattern());
}

}  // namespace
}  // namespace lumo
