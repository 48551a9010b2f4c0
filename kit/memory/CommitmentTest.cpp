/*
 * Checks the JSON form of a commitment in both directions. A table of texts is parsed and decoded,
 * where a wrong type or a missing required key must throw, and then a value is encoded, decoded
 * again and compared.
 */
#include "kit/memory/Commitment.hpp"

#include <gtest/gtest.h>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"

namespace lumo {
namespace {

TEST(Commitment, ReadsOnlyCompleteExactRecords) {
  struct Case {
    std::string json;
    std::optional<Commitment> expected;  // nullopt: the read fails
  };
  // A due date that is null and one that is absent both read as nullopt, and its text is not
  // checked as a date: "next Friday" is kept as it stands. Whole numbers pass as confidence,
  // quoted ones do not.
  const std::vector<Case> cases = {
      {R"({"description":"send deck","direction":"i_owe","due_date":"2026-07-03","confidence":0.8})",
       Commitment{"send deck", CommitmentDirection::iOwe, "2026-07-03", 0.8}},
      {R"({"description":"pay","direction":"they_owe","due_date":null,"confidence":1})",
       Commitment{"pay", CommitmentDirection::theyOwe, std::nullopt, 1.0}},
      {R"({"description":"pay","direction":"they_owe","confidence":0})",
       Commitment{"pay", CommitmentDirection::theyOwe, std::nullopt, 0.0}},
      {R"({"description":"x","direction":"i_owe","due_date":"next Friday","confidence":0.5})",
       Commitment{"x", CommitmentDirection::iOwe, "next Friday", 0.5}},
      {R"({"description":"x","direction":"I_OWE","confidence":0.5})", std::nullopt},
      {R"({"description":"x","direction":"i_owe","confidence":"0.5"})", std::nullopt},
      {R"({"description":"x","direction":"i_owe","due_date":20260703,"confidence":0.5})",
       std::nullopt},
      {R"({"direction":"i_owe","confidence":0.5})", std::nullopt},
      {R"({"description":"x","confidence":0.5})", std::nullopt},
      {R"(["x"])", std::nullopt},
  };
  for (const auto& c : cases) {
    // Parsed outside the throw check, so a typing slip in a case's JSON cannot pass for a refused
    // record.
    auto json = Json::parse(c.json);
    if (c.expected) {
      EXPECT_EQ(json.get<Commitment>(), *c.expected) << c.json;
    } else {
      EXPECT_THROW(json.get<Commitment>(), Error) << c.json;
    }
  }
}

TEST(Commitment, WritesItsKeysAndComparesEveryField) {
  Commitment c{"send", CommitmentDirection::theyOwe, std::nullopt, 0.5};
  // The expected object has no due_date key: an unset date is left out, not written as null.
  EXPECT_EQ(Json(c),
            Json::parse(R"({"description":"send","direction":"they_owe","confidence":0.5})"));
  c.dueDate = "2026-07-03";
  EXPECT_EQ(Json(c)["due_date"], "2026-07-03");
  EXPECT_EQ(Json(c).get<Commitment>(), c);
  Commitment other = c;
  other.confidence = 0.6;
  EXPECT_NE(other, c);
  EXPECT_EQ(parseCommitmentDirection("they_owe"), CommitmentDirection::theyOwe);
  EXPECT_FALSE(parseCommitmentDirection("They_owe"));
}

}  // namespace
}  // namespace lumo
