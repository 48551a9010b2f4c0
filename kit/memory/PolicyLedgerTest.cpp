/*
 * Checks rule matching and the rule file's life cycle. The first test feeds a table of cases to
 * the static suppresses() with a hand-built list, so no file is involved. The others work on the
 * fixture's ledger and compare either the decoded rules or the raw bytes on disk, which shows what
 * a write did to the file.
 */
#include "kit/memory/PolicyLedger.hpp"

#include <gtest/gtest.h>

#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

using test::slurp;

using PolicyLedgerTest = test::LedgerTest<PolicyLedger>;

TEST(PolicyRules, SuppressWhenEverySignificantPatternWordIsPresent) {
  // Rules of two spaces and a global one are mixed on purpose, so that the scope check inside the
  // static overload is exercised too.
  const std::vector<PolicyRule> rules = {
      {"acme", "standup reminder", "t"},
      {std::nullopt, "lunch", "t"},
      {"acme", "by today (due friday) 2026-07-01", "t"},  // no significant words
      {"beta", "invoice", "t"},
  };
  struct Case {
    std::string description;
    std::optional<std::string> space;
    bool suppressed;
  };
  // "Reminder: STANDUP!" shows that case, punctuation and word order don't matter. "send the daily
  // standup" stays visible because "reminder" is absent. "by today" meets a rule of almost the
  // same text, yet neither side has significant words, so nothing matches.
  const std::vector<Case> cases = {
      {"send the daily standup reminder to the team", "acme", true},
      {"Reminder: STANDUP!", "acme", true},
      {"send the daily standup reminder", "beta", false},
      {"send the daily standup", "acme", false},
      {"send the Q3 invoice", "acme", false},
      {"send the Q3 invoice", "beta", true},
      {"send the Q3 invoice", std::nullopt, false},
      {"book a lunch with the investor", "never-created", true},
      {"book a lunch with the investor", std::nullopt, true},
      {"by today", "acme", false},
      {"the", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PolicyLedger::suppresses(c.description, c.space, rules), c.suppressed)
        << c.description << " in " << c.space.value_or("<global>");
  }
}

TEST_F(PolicyLedgerTest, RulesInForceAreTheGlobalOnesThenTheSpaces) {
  ledger.never("acme", "standup reminder", "t1");
  ledger.never(std::nullopt, "lunch", "t2");
  ledger.never("beta", "invoice", "t3");
  // The acme rule was added first but comes second: global rules lead whatever the order in the
  // file.
  EXPECT_EQ(ledger.rules("acme"), (std::vector<PolicyRule>{{std::nullopt, "lunch", "t2"},
                                                           {"acme", "standup reminder", "t1"}}));
  EXPECT_EQ(ledger.rules(std::nullopt), (std::vector<PolicyRule>{{std::nullopt, "lunch", "t2"}}));
  EXPECT_TRUE(ledger.suppresses("send the daily standup reminder to the team", "acme"));
  EXPECT_FALSE(ledger.suppresses("send the daily standup reminder", "beta"));
  EXPECT_TRUE(ledger.suppresses("book a lunch with the investor", "whatever"));
}

TEST_F(PolicyLedgerTest, UndoRemovesOnlyTheLatestRuleOfExactlyThatScope) {
  ledger.never(std::nullopt, "lunch", "t1");
  ledger.never("acme", "lunch", "t2");
  ledger.never(std::nullopt, "lunch", "t3");

  // Neither the global rules nor acme's count as beta's, so all three stay.
  ledger.undo("beta", "lunch");
  EXPECT_EQ(ledger.all().size(), 3u);
  // The search runs from the end, so the t3 copy goes and t1 survives. It takes a second undo to
  // lift the global rule, after which acme's own copy still applies in acme.
  ledger.undo(std::nullopt, "lunch");
  EXPECT_EQ(ledger.all(),
            (std::vector<PolicyRule>{{std::nullopt, "lunch", "t1"}, {"acme", "lunch", "t2"}}));
  EXPECT_TRUE(ledger.suppresses("book a lunch", "x")) << "the earlier copy still holds";
  ledger.undo(std::nullopt, "lunch");
  EXPECT_FALSE(ledger.suppresses("book a lunch", "x"));
  EXPECT_TRUE(ledger.suppresses("book a lunch", "acme"));
}

TEST_F(PolicyLedgerTest, UndoOnAMissingFileCreatesAnEmptyOne) {
  ledger.undo(std::nullopt, "lunch");
  EXPECT_EQ(slurp(ledger.url()), "[]");
}

TEST_F(PolicyLedgerTest, RemoveTakesOnlyTheSpacesOwnRules) {
  ledger.never("acme", "a", "t");
  ledger.never(std::nullopt, "b", "t");
  // A name that merely begins with "acme" guards against prefix matching.
  ledger.never("acme-old", "c", "t");
  ledger.never("acme", "d", "t");
  EXPECT_EQ(ledger.remove("acme"), 2);
  EXPECT_EQ(ledger.all(),
            (std::vector<PolicyRule>{{std::nullopt, "b", "t"}, {"acme-old", "c", "t"}}));
  // The bytes are kept to show that a removal matching nothing leaves the file's content as it
  // was.
  const std::string bytes = slurp(ledger.url());
  EXPECT_EQ(ledger.remove("acme"), 0);
  EXPECT_EQ(slurp(ledger.url()), bytes);
  EXPECT_EQ(bytes.find("\"space\": null"), std::string::npos) << "a global rule omits space";
}

TEST_F(PolicyLedgerTest, UndecodableFileSuppressesNothingAndIsSetAsideOnWrite) {
  // The numeric space makes from_json throw, so this record can't be decoded and its "lunch"
  // pattern has no effect.
  test::writeFixture(ledger.url(), R"([{"space": 3, "pattern": "lunch", "at": "t"}])");
  EXPECT_FALSE(ledger.suppresses("book a lunch", std::nullopt));
  ledger.never(std::nullopt, "dinner", "t");
  // The new rule stands alone because the write began from an empty list, while the old content
  // survives under the corrupt- name.
  EXPECT_EQ(ledger.all(), (std::vector<PolicyRule>{{std::nullopt, "dinner", "t"}}));
  EXPECT_EQ(test::countFilesNamed(workspace.agentDir(), "policy-ledger.json.corrupt-"), 1);
}

}  // namespace
}  // namespace lumo
