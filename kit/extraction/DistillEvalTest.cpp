/*
 * Runs the built-in self-check under GoogleTest and adds cases for text splitting, refused
 * arguments and JSON round trips.
 */
#include "kit/extraction/DistillEval.hpp"

#include <gtest/gtest.h>
#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

TEST(DistillEval, SelftestPasses) {
  int checks = 0;
  runEvalSelftest([&](const std::string& description, bool passed) {
    ++checks;
    EXPECT_TRUE(passed) << description;
  });
  // Without the count, a self-check that reported nothing would pass.
  EXPECT_GT(checks, 0);
}

TEST(DistillEval, PiecesFoldCaseAndAccentsButKeepUndecomposableLetters) {
  EXPECT_EQ(DistillEval::pieces("Cotización — ÑANDÚ, ø/ł x2"),
            (std::vector<std::string>{"cotizacion", "nandu", "ø", "ł", "x2"}));
  // The pieces are "a", "bb", "a", "bb"; single characters drop out and the repeat collapses.
  EXPECT_EQ(DistillEval::tokens("a bb a-bb"), (std::set<std::string>{"bb"}));
  EXPECT_EQ(text::characterCount(DistillEval::dedupKey(std::string(400, 'x'))), 160u);
  // A byte that is not valid UTF-8 neither throws nor becomes part of a word.
  EXPECT_EQ(DistillEval::pieces("\xff bad"), (std::vector<std::string>{"bad"}));
}

TEST(DistillEval, PositionsOutOfRangeAndNegativeCapsAreRefused) {
  const Commitment c{"pay rent", CommitmentDirection::iOwe, std::nullopt, 0.9};
  // One golden index just past a list of one, and one negative predicted index.
  for (const auto& m : {DistillEval::Match{1, 0, 1, false}, DistillEval::Match{0, -1, 1, false}}) {
    EXPECT_THROW(DistillEval::score("p", "m", {{{c}, {c}, {{m}, {}, {}}, 0}}, 0), Error);
  }
  // The cap is checked before any day is read, so an empty list of days still throws.
  EXPECT_THROW(DistillEval::sample({}, 1, -1, 0), Error);
}

TEST(DistillEval, RecordsRoundTripThroughJson) {
  const DistillEval::BlockMatch match{{{0, 1, 0.5, false}}, {2}, {3}};
  EXPECT_EQ(Json(match).get<DistillEval::BlockMatch>(), match);
  const EvalBlock block{"2026-07-01#000-80aabd0b", "2026-07-01", "Mail", "hello"};
  EXPECT_EQ(Json(block).get<EvalBlock>(), block);
  // The "text" key is absent, and a record must not load with a field left at its default.
  EXPECT_THROW(Json::parse(R"({"id":"x","day":"d","app":"a"})").get<EvalBlock>(), Json::exception);
}

}  // namespace
}  // namespace lumo
