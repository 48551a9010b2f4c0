/*
 * Checks the keys, the matching rules and the edit distance through tables of cases, each placed
 * on or next to a threshold so that a shifted limit shows up as a named failure.
 */
#include "kit/extraction/EntityResolver.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(EntityResolver, NormalizesNamesToKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Alpha Studio", "alphastudio"},
      {"ALPHA-studio!", "alphastudio"},
      {"Falcon 2.1", "falcon"},
      {"Falcon2", "falcon2"},
      {"Café Noir", "cafénoir"},
      {"Cafe\u0301 Noir", "cafénoir"},
      {"2024", ""},
      {"Acme v3 (beta)", "acmebeta"},
      {"東京 Labs", "東京labs"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(EntityResolver::normalize(name), key) << name;

  // A name from a hostile reply or a hand-edited header: half a million digits glued to
  // a letter exhaust the pattern's backtracking, yet the key still comes back.
  const std::string digits(500000, '1');
  // The digits stay in the key because the failed replacement falls back to the lowered text. As a
  // known name this key simply fails to match "Acme".
  EXPECT_EQ(EntityResolver::normalize(digits + "a"), digits + "a");
  EXPECT_EQ(EntityResolver::resolve("Acme", {digits + "A"}), "Acme");
}

TEST(EntityResolver, ResolvesToTheFirstKnownNameThatMatches) {
  struct Case {
    std::string name;
    std::vector<std::string> known;
    std::string expected;
  };
  // "Globex" to "Glubax" takes two substitutions and matches; "Glubuy" takes three and does not.
  // "Acne" is one edit from "Acme" but four characters are too few for the distance rule, and
  // "Abc" is too short to match "Abcd" as its beginning. "Alpha" gives "Alpha Holdings" although
  // an exact match follows, because the list's order decides.
  const std::vector<Case> cases = {
      {"alpha studio 2.0", {"Beta", "Alpha Studio"}, "Alpha Studio"},
      {"Alpha", {"Alpha Holdings", "Alpha"}, "Alpha Holdings"},
      {"Abc", {"Abcd", "ABC"}, "ABC"},
      {"Abc", {"Abd"}, "Abc"},
      {"Ab", {"Ab"}, "Ab"},
      {"--1.0--", {"--1.0--"}, "--1.0--"},
      {"Globex", {"Glubax"}, "Glubax"},
      {"Globex", {"Glubuy"}, "Globex"},
      {"Acme", {"Acme Corp"}, "Acme Corp"},
      {"Acme", {"Acne"}, "Acme"},
      {"Initech", {"2024", "Initech"}, "Initech"},
      {"Initech", {}, "Initech"},
      {"Soylent", {"Soylent Green Co"}, "Soylent Green Co"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EntityResolver::resolve(c.name, c.known), c.expected) << c.name;
}

TEST(EntityResolver, EditDistanceCountsCharacters) {
  // Counted in bytes, "café" against "cafe" would be 2 and not 1, as the accented letter takes two
  // bytes in UTF-8.
  const std::vector<std::tuple<std::string, std::string, std::size_t>> cases = {
      {"", "abc", 3},        {"kitten", "sitting", 3}, {"café", "cafe", 1},
      {"ñandú", "nandu", 2}, {"same", "same", 0},
  };
  for (const auto& [a, b, d] : cases) {
    // Checked in both directions because the table is laid out along the second argument, so
    // swapping them exercises a different shape.
    EXPECT_EQ(EntityResolver::editDistance(a, b), d) << a << " / " << b;
    EXPECT_EQ(EntityResolver::editDistance(b, a), d) << b << " / " << a;
  }
}

}  // namespace
}  // namespace lumo
