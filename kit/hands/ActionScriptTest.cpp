/*
 * Checks the JSON form of ActionScript in both directions, then the ordering and equality rules of
 * the small values it is built from. One test writes scripts and reads them back, the next reads a
 * hand-written document, and the third feeds a table of malformed documents that must each throw.
 * The last works on tiers, outcomes, lanes and refusals without any JSON.
 */
#include "kit/hands/ActionScript.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Six steps of different kinds and a payload, so a round trip has a value to lose in nearly every
// place; only the target's last member is left unset.
ActionScript sampleScript() {
  using S = ActionStep;
  return {ActionLane::sheetWriter(),
          ActionTier::t2,
          "Remove the duplicated row",
          {"com.apple.Numbers", "Numbers", "Budget", "acme", std::nullopt},
          {S::ProduceDraft{5}, S::InsertText{42}, S::SetCell{3, 2, "=SUM(B1:B2)"},
           S::DeleteRow{"Rent", 1200.5, 2}, S::Irreversible{"send"},
           S::RunShell{{"git", "status"}, "/tmp/r", false}},
          true,
          "payload text"};
}

// Comparing a script with its own round trip cannot notice a key renamed in both the writer and
// the reader. The literal document in ReadsTheWrittenShapes pins the names.
TEST(ActionScriptJson, RoundTripsEveryCase) {
  const ActionScript script = sampleScript();
  EXPECT_EQ(Json(script).get<ActionScript>(), script);

  ActionScript bare{ActionLane::insert(), ActionTier::t1, "s", {}, {}, false, std::nullopt};
  const Json j = bare;
  // An unset payload is left out of the object, not written as null, while a target with nothing
  // set still appears as an empty object.
  EXPECT_FALSE(j.contains("payload"));
  EXPECT_EQ(j["target"], Json::object());
  EXPECT_EQ(j.get<ActionScript>(), bare);

  // A snapshot with nothing in it writes no keys, and explicit nulls read the same as missing
  // keys.
  EXPECT_EQ(Json(WorldSnapshot::empty()).dump(), "{}");
  EXPECT_EQ(Json::parse("{}").get<WorldSnapshot>(), WorldSnapshot::empty());
  EXPECT_EQ(Json::parse(R"({"priorText":null,"priorRows":null})").get<WorldSnapshot>(),
            WorldSnapshot::empty());
}

TEST(ActionScriptJson, ReadsTheWrittenShapes) {
  // Unknown keys sit at four levels here: in the lane, the target, beside a step's case key and at
  // the top. All must be skipped, and null must read as not set.
  const auto j = Json::parse(R"({
    "lane": {"id": "insert", "extra": 1}, "tier": 1, "summary": "Type 42 characters",
    "target": {"appBundleID": "org.mozilla.firefox", "space": null, "unknown": "x"},
    "steps": [{"insertText": {"chars": 42}, "note": "ignored"},
              {"deleteRow": {"label": "Rent", "amount": 1200, "sectionCount": 1}}],
    "reversible": true, "payload": null, "later": [1, 2]})");
  const auto script = j.get<ActionScript>();
  EXPECT_EQ(script.lane, ActionLane::insert());
  EXPECT_EQ(script.target.appBundleID, "org.mozilla.firefox");
  EXPECT_FALSE(script.target.space.has_value());
  // ASSERT ends the test here on a wrong count, so the indexing below stays in range.
  ASSERT_EQ(script.steps.size(), 2u);
  EXPECT_EQ(script.steps[0], ActionStep(ActionStep::InsertText{42}));
  // An integer is accepted for the amount.
  EXPECT_EQ(script.steps[1].as<ActionStep::DeleteRow>()->amount, 1200.0);
  EXPECT_FALSE(script.payload.has_value());
}

TEST(ActionScriptJson, RefusesMalformedInput) {
  const std::string good = Json(sampleScript()).dump();
  struct Case {
    std::string name;
    std::string json;
    std::string message;  // expected exact text; empty when any error will do
  };
  // Only known case keys are counted: typeText alone counts as zero and insertText with
  // produceDraft as two, and both give this text.
  const std::string keys = "Invalid number of keys found, expected one.";
  // The rest of the document is valid, so a refusal can only come from the step put in.
  auto withStep = [](const std::string& step) {
    return R"({"lane":{"id":"x"},"tier":0,"summary":"s","target":{},"reversible":true,"steps":[)" +
           step + "]}";
  };
  // The tier goes in as raw JSON, which lets a case pass a quoted "2" or null as well as a number.
  auto withTier = [](const std::string& tier) {
    return R"({"lane":{"id":"x"},"tier":)" + tier +
           R"(,"summary":"s","target":{},"reversible":true,"steps":[]})";
  };
  const std::vector<Case> cases = {
      {"no case key", withStep("{}"), keys},
      {"only unknown keys", withStep(R"({"typeText":{"chars":1}})"), keys},
      {"two case keys", withStep(R"({"insertText":{"chars":1},"produceDraft":{"chars":1}})"), keys},
      {"null case value", withStep(R"({"insertText":null})"), ""},
      {"missing case value", withStep(R"({"deleteRow":{"label":"a","amount":1}})"), ""},
      {"fractional count", withStep(R"({"insertText":{"chars":1.5}})"), ""},
      {"string bool", withStep(R"({"runShell":{"argv":["git"],"cwd":"/","dryRun":"no"}})"), ""},
      {"argv not text", withStep(R"({"runShell":{"argv":["git",1],"cwd":"/","dryRun":false}})"),
       ""},
      {"tier 4", withTier("4"), ""},
      {"tier -1", withTier("-1"), ""},
      {"tier as text", withTier("\"2\""), ""},
      {"fractional tier", withTier("1.5"), ""},
      {"tier null", withTier("null"), ""},
      {"lane as bare string",
       R"({"lane":"insert","tier":1,"summary":"s","target":{},"reversible":true,"steps":[]})", ""},
      {"missing reversible", R"({"lane":{"id":"x"},"tier":0,"summary":"s","target":{},"steps":[]})",
       ""},
      {"not an object", "[1]", ""},
      {"a selection that ends before it starts",
       R"({"lane":{"id":"x"},"tier":0,"summary":"s","reversible":true,"steps":[],)"
       R"("target":{"caret":{"at":2,"from":5,"to":2}}})",
       "\"caret\" selects backwards"},
      {"a negative caret",
       R"({"lane":{"id":"x"},"tier":0,"summary":"s","reversible":true,"steps":[],)"
       R"("target":{"caret":{"at":-1,"from":0,"to":0}}})",
       "\"at\" is out of range"},
  };
  // A document that decodes is recorded as a failure and the loop goes on, so one run names every
  // case that was let through.
  for (const auto& c : cases) {
    try {
      (void)Json::parse(c.json).get<ActionScript>();
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const std::exception& e) {
      if (!c.message.empty()) EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

TEST(ActionScriptModel, TiersOutcomesAndLanes) {
  EXPECT_LT(ActionTier::t1, ActionTier::t2);
  // std::max needs the tiers to be ordered by strength, not merely distinct.
  EXPECT_EQ(std::max({ActionTier::t0, ActionTier::t2, ActionTier::t1}), ActionTier::t2);
  EXPECT_EQ(actionTierFromNumber(3), ActionTier::t3);
  EXPECT_FALSE(actionTierFromNumber(4).has_value());
  EXPECT_FALSE(actionTierFromNumber(-1).has_value());

  // Equality covers the count as well as the kind of outcome, and a count of 0 is still a success.
  EXPECT_EQ(HandOutcome::produced(5), HandOutcome::produced(5));
  EXPECT_NE(HandOutcome::produced(5), HandOutcome::produced(6));
  EXPECT_TRUE(HandOutcome::done().isSuccess());
  EXPECT_TRUE(HandOutcome::produced(0).isSuccess());
  EXPECT_FALSE(HandOutcome::blocked("x").isSuccess());
  EXPECT_FALSE(HandOutcome::failed("x").isSuccess());

  // Lane ids compare with case: "Insert" is another lane than "insert".
  EXPECT_NE(ActionLane{"Insert"}, ActionLane::insert());
  EXPECT_EQ(ActionLane::sheetWriter().id, "sheetwriter");
  EXPECT_EQ(HandRefusal("focus moved"), HandRefusal("focus moved"));
}

}  // namespace
}  // namespace lumo
