/*
 * Exercises the evaluation functions on small fixed inputs and reports each outcome through a
 * callback, so it needs no test framework. The later checks build on one another: the match
 * computed from the golden and predicted lists is fed to the judge step and then to scoring, so
 * changing a description or a date shifts the expected figures further down.
 */
#include <cmath>
#include "kit/extraction/DistillEval.hpp"

namespace lumo {

namespace {

// The direction is the same for every commitment, which is why direction accuracy is 1 in all the
// scores below.
Commitment commitment(std::string description, std::optional<std::string> due = std::nullopt) {
  return Commitment{std::move(description), CommitmentDirection::iOwe, std::move(due), 0.9};
}

// For ratios such as 2/3 that have no exact binary form; values like 0.5 and 1 are compared with
// == instead.
bool near(double a, double b) { return std::fabs(a - b) < 0.0001; }

}  // namespace

void runEvalSelftest(const std::function<void(const std::string&, bool)>& check) {
  using M = DistillEval;

  check("shortHash(\"hello\") is 80aabd0b", M::shortHash("hello") == "80aabd0b");
  check("a text is fully similar to itself", M::similarity("send the deck", "send the deck") == 1);
  check("texts without a common token are not similar",
        M::similarity("send the deck", "book a room") == 0);
  check("case and accents do not count",
        M::similarity("Café Déjà Vu review", "CAFE deja vu REVIEW") == 1);
  check("three of six tokens give 0.5",
        M::similarity("alpha beta gamma", "alpha beta gamma delta epsilon zeta") == 0.5);

  // One document captured twice: the keys agree on their first 160 characters.
  std::string shared;
  // Ten times 18 characters make 180, enough to fill the key before " full capture" begins.
  for (int i = 0; i < 10; ++i) shared += "lorem ipsum dolor ";
  const std::vector<M::Day> days = {
      {"2026-07-01",
       {{shared + " full capture", "Mail"}, {std::string(55, 'a'), "Notes"}, {"tiny", "Mail"}}},
      {"2026-07-02", {{shared, "Mail"}, {std::string(58, 'b'), "Files"}}},
  };
  // "tiny" falls below 50 characters. The shared text of the second day loses to the longer
  // capture of the first, so the "b" block moves up to position 000 there, while the "a" block is
  // dealt in round 001.
  const auto picked = M::sample(days, 10, 5, 50);
  check("sampling deals documents round-robin across days, once each",
        picked.size() == 3 && picked[0].text == shared + " full capture" &&
            picked[0].id.rfind("2026-07-01#000-", 0) == 0 &&
            picked[1].id.rfind("2026-07-02#000-", 0) == 0 &&
            picked[2].id.rfind("2026-07-01#001-", 0) == 0 && picked[2].app == "Notes");
  check("sampling stops at the total", M::sample(days, 2, 5, 50).size() == 2);
  check("sampling is deterministic", M::sample(days, 10, 5, 50) == picked);
  check("a total of 0 samples nothing", M::sample(days, 0, 5, 50).empty());

  const std::vector<Commitment> golden = {
      commitment("send the revised proposal to acme", "2026-07-10"),
      commitment("book the venue for offsite"), commitment("call ana about the invoice")};
  const std::vector<Commitment> predicted = {
      commitment("book the venue for friday"),
      commitment("send revised proposal to acme", "2026-07-11"), commitment("water the plants")};
  // The first golden shares 5 of 6 distinct tokens with predicted 1 (0.83), the second 4 of 6 with
  // predicted 0 (0.67). Other pairs share at most "the" and stay below 0.45.
  const auto match = M::matchCommitments(golden, predicted, 0.45);
  check("greedy matching pairs the strongest overlaps first",
        match.matches.size() == 2 && match.matches[0].goldenIndex == 0 &&
            match.matches[0].predictedIndex == 1 && match.matches[1].goldenIndex == 1 &&
            match.matches[1].predictedIndex == 0 &&
            match.missedGolden == std::vector<long long>{2} &&
            match.hallucinated == std::vector<long long>{2});
  const auto judged = M::applyJudge(match, {{2, 2}});
  check("a judged pair of leftovers becomes a match",
        judged.matches.size() == 3 && judged.matches[2] == M::Match{2, 2, 0, true} &&
            judged.missedGolden.empty() && judged.hallucinated.empty());
  // Predicted 2 is still free, but golden 0 is already matched, and both sides must be open.
  check("a judged pair with a matched side changes nothing",
        M::applyJudge(match, {{0, 2}}) == match);

  // The second block stands for a failed extraction: one golden commitment, no predictions and the
  // golden listed as missed. It adds to the golden total and the latency, so recall is 2 of 4 and
  // the mean (100 + 300) / 2. One of the two matches differs in its due date, hence 0.5.
  const auto score = M::score(
      "p", "m",
      {{golden, predicted, match, 100}, {{commitment("pay rent")}, {}, {{}, {0}, {}}, 300}}, 1);
  check("scoring sums the blocks",
        score.goldenTotal == 4 && score.predictedTotal == 3 && score.matched == 2 &&
            near(score.precision, 2.0 / 3) && near(score.recall, 0.5) &&
            near(score.weighted, 0.55) && score.directionAccuracy == 1 &&
            score.dueDateAccuracy == 0.5 && score.meanLatencyMs == 200 && score.errors == 1);
  const auto none = M::score("p", "m", {}, 0);
  check("no blocks score perfectly", none.precision == 1 && none.recall == 1 && none.f1 == 1 &&
                                         none.weighted == 1 && none.directionAccuracy == 1 &&
                                         none.dueDateAccuracy == 1 && none.meanLatencyMs == 0);
  // Precision is 0 of 0 and counts as 1, recall is 0 of 1, so f1 is 2 * 1 * 0 / 1 = 0.
  const auto missed = M::score("p", "m", {{{commitment("pay rent")}, {}, {{}, {0}, {}}, 10}}, 1);
  check("golden without predictions scores recall 0",
        missed.precision == 1 && missed.recall == 0 && missed.f1 == 0);
}

}  // namespace lumo
