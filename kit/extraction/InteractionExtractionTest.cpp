/*
 * Checks the JSON reading and writing of InteractionExtraction from four sides: fields that read
 * independently, lists that empty as a whole, enumerations that fall back, and a round trip. Most
 * cases feed raw JSON text through read, so they run the library's parser and the from_json
 * functions together. The tables pair each input with its expected outcome and print the input
 * when a check fails.
 */
#include "kit/extraction/InteractionExtraction.hpp"

#include <gtest/gtest.h>
#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"

namespace lumo {
namespace {

// An Error thrown by from_json passes through to the test. The text itself must be well-formed
// JSON, since otherwise the parser throws its own exception before from_json runs.
InteractionExtraction read(const std::string& json) {
  return Json::parse(json).get<InteractionExtraction>();
}

TEST(InteractionExtraction, ReadsEachFieldOnItsOwn) {
  // Kinds and roles come in mixed case, the third entity has no kind, and the "unexpected" key
  // must be passed over. The integer confidence 1 has to read as 1.0.
  const auto full = read(R"({
    "entities": [{"name": "Acme", "kind": "Company", "role": "CLIENT"},
                 {"name": "Ana Ruiz", "kind": "person", "role": "person"},
                 {"name": "Lumo", "role": "Self"}],
    "summary": "Kickoff.", "topic": "Q3 launch",
    "decisions": ["ship v1"], "key_numbers": ["$4,000/mo"],
    "commitments": [{"description": "Send the deck", "direction": "i_owe", "due_date": "2026-07-10", "confidence": 1},
                    {"description": "Sign the SOW", "direction": "they_owe", "due_date": null, "confidence": 0.7}],
    "unexpected": {"ignored": true}})");
  EXPECT_EQ(full.entities,
            (std::vector<ExtractedEntity>{{"Acme", EntityKind::company, EntityRole::client},
                                          {"Ana Ruiz", EntityKind::person, EntityRole::person},
                                          {"Lumo", EntityKind::unknown, EntityRole::selfCompany}}));
  EXPECT_EQ(full.summary, "Kickoff.");
  EXPECT_EQ(full.topic, "Q3 launch");
  EXPECT_EQ(full.decisions, std::vector<std::string>{"ship v1"});
  EXPECT_EQ(full.keyNumbers, std::vector<std::string>{"$4,000/mo"});
  EXPECT_EQ(
      full.commitments,
      (std::vector<Commitment>{{"Send the deck", CommitmentDirection::iOwe, "2026-07-10", 1.0},
                               {"Sign the SOW", CommitmentDirection::theyOwe, std::nullopt, 0.7}}));

  // Absent, empty and null fields must all end in the same empty values.
  for (const std::string empty : {R"({})", R"({"entities": [], "summary": "", "commitments": []})",
                                  R"({"summary": null, "topic": null, "decisions": null})"}) {
    const auto x = read(empty);
    EXPECT_TRUE(x.entities.empty() && x.commitments.empty() && x.decisions.empty() &&
                x.keyNumbers.empty())
        << empty;
    EXPECT_EQ(x.summary, "") << empty;
    EXPECT_EQ(x.topic, std::nullopt) << empty;
  }
  // All four texts are valid JSON, so the Error comes from the object check and not from parsing.
  for (const std::string notObject : {"[]", R"("text")", "3", "null"}) {
    EXPECT_THROW(read(notObject), Error) << notObject;
  }
}

TEST(InteractionExtraction, AListWithOneBadMemberIsEmpty) {
  const std::string good = R"({"description": "Send it", "direction": "i_owe", "confidence": 0.9})";
  // The expected sizes of the four lists, which show that a bad member empties its own list and no
  // other.
  struct Case {
    std::string json;
    std::size_t entities, commitments, decisions, keyNumbers;
  };
  // The upper-case "I_OWE" empties commitments, as direction is not lower-cased the way entity
  // kinds are, yet the one entity beside it stays. In the last case the 2 empties decisions, while
  // both identical commitments are kept because reading removes no duplicates.
  const std::vector<Case> cases = {
      {R"({"entities": [{"name": "A"}, {"kind": "company"}]})", 0, 0, 0, 0},
      {R"({"entities": [{"name": "A"}, {"name": 7}]})", 0, 0, 0, 0},
      {R"({"entities": {"name": "A"}})", 0, 0, 0, 0},
      {R"({"entities": [{"name": "A"}], "commitments": [)" + good +
           R"(, {"description": "x", "direction": "I_OWE", "confidence": 1}]})",
       1, 0, 0, 0},
      {R"({"commitments": [)" + good +
           R"(, {"description": "x", "direction": "i_owe", "confidence": "0.9"}]})",
       0, 0, 0, 0},
      {R"({"commitments": [)" + good +
           R"(, {"description": "x", "direction": "i_owe", "due_date": 20260710, "confidence": 1}]})",
       0, 0, 0, 0},
      {R"({"commitments": [)" + good + R"(, {"direction": "i_owe", "confidence": 1}]})", 0, 0, 0,
       0},
      {R"({"commitments": [)" + good + "," + good +
           R"(], "decisions": ["a", 2], "key_numbers": ["1", "2"]})",
       0, 2, 0, 2},
  };
  for (const auto& c : cases) {
    const auto x = read(c.json);
    EXPECT_EQ(x.entities.size(), c.entities) << c.json;
    EXPECT_EQ(x.commitments.size(), c.commitments) << c.json;
    EXPECT_EQ(x.decisions.size(), c.decisions) << c.json;
    EXPECT_EQ(x.keyNumbers.size(), c.keyNumbers) << c.json;
  }
  // Words for a due date are kept as written; a numeric topic reads as absent.
  const auto words = read(R"({"commitments": [{"description": "Call", "direction": "they_owe",
      "due_date": "next Friday", "confidence": 0}], "topic": 5, "summary": 3})");
  // A due date has to be text but not a date: "next Friday" passes, whereas the number 20260710 in
  // the table above empties the list.
  EXPECT_EQ(words.commitments.at(0).dueDate, "next Friday");
  EXPECT_EQ(words.topic, std::nullopt);
  EXPECT_EQ(words.summary, "");
}

TEST(InteractionExtraction, EntityEnumerationsFallBack) {
  // Here kind and role hold raw JSON, quotes included, so that null, a number, an array or an
  // object can be put in the same place as a string.
  struct Case {
    std::string kind, role;
    EntityKind expectedKind;
    EntityRole expectedRole;
  };
  // Only letter case is forgiven: "COMPANY" reads as company, but " client" keeps its leading
  // blank, misses "client" and becomes other.
  const std::vector<Case> cases = {
      {R"("COMPANY")", R"("client")", EntityKind::company, EntityRole::client},
      {R"("org")", R"("customer")", EntityKind::unknown, EntityRole::other},
      {R"("project")", R"(" client")", EntityKind::project, EntityRole::other},
      {"null", "3", EntityKind::unknown, EntityRole::other},
      {R"(["person"])", R"({"role": "vendor"})", EntityKind::unknown, EntityRole::other},
      {R"("Person")", R"("VENDOR")", EntityKind::person, EntityRole::vendor},
      {R"("unknown")", R"("SELF")", EntityKind::unknown, EntityRole::selfCompany},
  };
  for (const auto& c : cases) {
    const auto e =
        Json::parse(R"({"name": "N", "kind": )" + c.kind + R"(, "role": )" + c.role + "}")
            .get<ExtractedEntity>();
    EXPECT_EQ(e.kind, c.expectedKind) << c.kind;
    EXPECT_EQ(e.role, c.expectedRole) << c.role;
  }
  // Lower-casing happens in from_json, so the parse function called directly accepts "self" and
  // rejects "Self".
  EXPECT_EQ(parseEntityRole("self"), EntityRole::selfCompany);
  EXPECT_EQ(parseEntityRole("Self"), std::nullopt);
  EXPECT_EQ(toString(EntityRole::selfCompany), "self");
}

TEST(InteractionExtraction, WritesWhatItReads) {
  InteractionExtraction x;
  x.entities = {{"Acme", EntityKind::company, EntityRole::client}};
  x.summary = "S";
  x.commitments = {{"Send", CommitmentDirection::theyOwe, std::nullopt, 0.5}};
  x.decisions = {"d"};
  x.keyNumbers = {"1"};
  const Json j = x;
  // Absent optionals must leave no key at all, rather than a key with null.
  EXPECT_FALSE(j.contains("topic"));
  EXPECT_FALSE(j["commitments"][0].contains("due_date"));
  EXPECT_EQ(j["key_numbers"], Json::array({"1"}));
  EXPECT_EQ(j["entities"][0]["role"], "client");
  const auto back = j.get<InteractionExtraction>();
  EXPECT_EQ(back.entities, x.entities);
  EXPECT_EQ(back.commitments, x.commitments);
  // A copy that differs in confidence alone must compare unequal, which shows that the equality
  // check above would notice a changed confidence.
  Commitment other = x.commitments[0];
  other.confidence = 0.6;
  EXPECT_NE(other, x.commitments[0]);
}

}  // namespace
}  // namespace lumo
