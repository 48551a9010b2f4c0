/*
 * Checks the suggester's counting rules on short transcripts: whole words against phrases, weak
 * against strong hits, and the ranking between spaces. Display names such as "Zed" are chosen not
 * to occur in the text, so that the hits can only come from the signals.
 */
#include "kit/calls/CallSpaceSuggester.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using S = CallSpaceSuggester;

// The result is filled by position, so the order of SpaceSignals' fields matters here; parameters
// put titles first.
SpaceSignals signalsOf(std::string id, std::vector<std::string> titles,
                       std::vector<std::string> people = {},
                       std::vector<std::string> domains = {}) {
  return {std::move(id), std::move(domains), std::move(titles), {}, std::move(people), 1.0};
}

TEST(CallSpaceSuggester, CountsWholeWordsAndPhrases) {
  const std::vector<S::Space> quillmar = {{"quillmar", "Quillmar"}};
  const auto seeded = std::vector<SpaceSignals>{signalsOf("quillmar", {"Quillmar"})};
  // Two mentions count once through the name token and once through the title, hence 4.
  EXPECT_EQ(
      S::suggest("Hablamos de quillmar ayer.\nQuillmar quiere la propuesta.", quillmar, seeded),
      (S::Suggestion{"quillmar", "Quillmar", 4, true}));
  EXPECT_FALSE(
      S::suggest("just some small talk about the weather and lunch plans", quillmar, seeded));
  // "class" is long enough to count, so only whole-word matching keeps it from hitting
  // "classification".
  EXPECT_FALSE(S::suggest("we discussed the classification of documents", {{"class", "Class"}},
                          {signalsOf("class", {"Class"})}));
  // Each token of this name is a stop word, which leaves nothing to count.
  EXPECT_FALSE(S::suggest("the team app is great", {{"x", "The Team App"}}, {}));
  EXPECT_FALSE(S::suggest("reunión con Ñandú", {{"nandu", "Nandu"}}, {}));  // accents differ
  EXPECT_FALSE(S::suggest("", quillmar, seeded));
  EXPECT_FALSE(S::suggest("quillmar", {}, seeded));

  // Separators make a phrase, found inside longer words too.
  EXPECT_EQ(S::suggest("see acme.io/pricing and acme.iox", {{"acme", "Zed"}},
                       {signalsOf("acme", {}, {}, {"acme.io"})})
                ->hits,
            2);
  // A bare name is weak, an address strong.
  EXPECT_EQ(S::suggest("Dana said hi", {{"acme", "Zed"}}, {signalsOf("acme", {}, {"Dana"})}),
            (S::Suggestion{"acme", "Zed", 1, false}));
  EXPECT_EQ(S::suggest("write to dana@acme.com", {{"acme", "Zed"}},
                       {signalsOf("acme", {}, {"dana@acme.com"})})
                ->strong,
            true);
}

TEST(CallSpaceSuggester, RanksByHitsThenId) {
  const std::vector<S::Space> spaces = {{"zeta", "Zeta"}, {"beta", "Beta"}, {"weak", "Zz"}};
  // The second entry for "weak" is ignored. "Zz" is too short for a name token, so its hits come
  // from "lee".
  const std::vector<SpaceSignals> signals = {signalsOf("weak", {}, {"lee"}),
                                             signalsOf("weak", {}, {"ignored"})};
  EXPECT_EQ(S::suggest("zeta beta", spaces, signals)->spaceID, "beta");  // a tie: the smaller id
  // Three weak hits beat two strong ones: strength is reported but does not affect the rank.
  EXPECT_EQ(S::suggest("zeta zeta lee lee lee", spaces, signals),
            (S::Suggestion{"weak", "Zz", 3, false}));
  EXPECT_EQ(S::words("I'll send the ACME-deck, está bien"),
            (std::vector<std::string>{"i", "ll", "send", "the", "acme", "deck", "está", "bien"}));
}

}  // namespace
}  // namespace lumo
