/*
 * Puts the router's self-check into the test run and adds cases on hostile text, on the coding of
 * kinds and on building signals from a stored commitment. The classifying cases fill only the
 * description and the people, so a verdict rests on those two. Everything works on values built in
 * the test, and each case names itself when it fails.
 */
#include "kit/obligations/ObligationRouter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit/obligations/ObligationRouterSelftest.hpp"
#include "kit/obligations/test/SelftestReports.hpp"

namespace lumo {
namespace {

TEST(ObligationRouterSelftest, EveryCasePassesOnce) {
  test::expectEveryCasePassesOnce(runObligationRouterSelftest);
}

// Source, file, space and citation fields keep their defaults, so a changed verdict can only come
// from the text or the people.
ObligationSignals owed(std::string description, std::vector<std::string> people = {}) {
  return {.description = std::move(description), .direction = "i_owe", .people = std::move(people)};
}

TEST(ObligationRouter, SurvivesHostileDescriptionsAndPeople) {
  // 102,400 letters sit between "send " and " to", and nothing follows the "to". The case wants
  // replyToPerson all the same, while an equally long run of plain letters falls to selfTask.
  const std::string longSend = "send " + std::string(100 * 1024, 'x') + " to";
  struct Case {
    std::string name;
    ObligationSignals signals;
    ObligationKind kind;
  };
  // Naming someone is not enough for replyToPerson: the Spanish sentence names a listed person but
  // holds no action, so it stays unknown. A person written like a pattern must be matched as plain
  // text, so "[a-z]+" does not match "the thing".
  const std::vector<Case> cases = {
      {"100 KB without a name", owed(longSend), ObligationKind::replyToPerson},
      {"100 KB of words", owed(std::string(100 * 1024, 'a')), ObligationKind::selfTask},
      {"regex-like person", owed("reply to (.*)+ about it", {"(.*)+"}),
       ObligationKind::replyToPerson},
      {"regex-like person not in the text", owed("the thing", {"[a-z]+"}),
       ObligationKind::selfTask},
      {"Turkish dotted capital", owed("İSTANBUL OFİSİNE GÖNDER"), ObligationKind::selfTask},
      {"a named person and nothing to do",
       owed("reunirme luego con Jose\u0301 y Marta", {"Jos\u00e9"}), ObligationKind::unknown},
      {"invalid UTF-8", owed("send the \xff\xfe quote"), ObligationKind::replyToPerson},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ObligationRouter::classify(c.signals), c.kind) << c.name;
  }
  // A decomposed accent in the text still names the composed person.
  EXPECT_TRUE(ObligationRouter::namesAPerson(owed("llamar a Jose\u0301", {"Jos\u00e9"})));
  // Case is ignored beyond ASCII too: "É" in the text meets "é" in the name.
  EXPECT_TRUE(ObligationRouter::namesAPerson(owed("LLAMAR A JOSÉ", {"josé"})));
  // A one-letter person does not count, even where the letter stands as a word of its own.
  EXPECT_FALSE(ObligationRouter::namesAPerson(owed("ping m now", {"m"})));
}

TEST(ObligationRouter, KindsCodeAsTheirNames) {
  // Going through the full list means a kind added there is checked for both codings.
  for (ObligationKind kind : kAllObligationKinds) {
    nlohmann::json j = kind;
    EXPECT_EQ(j, toString(kind));
    EXPECT_EQ(j.get<ObligationKind>(), kind);
    EXPECT_EQ(parseObligationKind(toString(kind)), kind);
  }
  // Parsing is exact about case and answers unknown text with nullopt; the JSON reading below
  // throws instead.
  EXPECT_EQ(parseObligationKind("ReplyToPerson"), std::nullopt);
  EXPECT_THROW(nlohmann::json("reply").get<ObligationKind>(), nlohmann::json::exception);
}

TEST(ObligationRouter, SignalsFromACommitmentTakeTheCitation) {
  const StoredCommitment commitment{.description = "fix the build",
                                    .direction = "i_owe",
                                    .sourceFile = "spaces/acme/commitments.json",
                                    .source = FactSource::call};
  // The quote and the time are filled here but have no counterpart in the expected signals, which
  // take just the application, bundle id and window title.
  const JournalCitation citation{.quote = "make fails",
                                 .app = "Terminal",
                                 .at = "2026-07-12T10:00:00Z",
                                 .bundleID = "org.gnome.Terminal",
                                 .windowTitle = "ana@host: ~/acme"};
  const auto signals = ObligationSignals::from(commitment, {"Marta"}, "Acme", citation);
  EXPECT_EQ(signals, (ObligationSignals{.description = "fix the build",
                                        .direction = "i_owe",
                                        .source = FactSource::call,
                                        .sourceFile = "spaces/acme/commitments.json",
                                        .people = {"Marta"},
                                        .spaceDisplay = "Acme",
                                        .citationApp = "Terminal",
                                        .citationBundleID = "org.gnome.Terminal",
                                        .citationTitle = "ana@host: ~/acme"}));
  // Without a citation its fields stay absent rather than becoming empty strings.
  const auto bare = ObligationSignals::from(commitment, {}, std::nullopt, std::nullopt);
  EXPECT_EQ(bare.citationApp, std::nullopt);
  EXPECT_EQ(bare.citationTitle, std::nullopt);
}

}  // namespace
}  // namespace lumo
