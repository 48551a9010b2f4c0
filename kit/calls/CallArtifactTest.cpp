#include "kit/calls/CallArtifact.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "kit/calls/NoteFusion.hpp"

namespace lumo {
namespace {

StoredCommitment owed(std::string description, std::string direction,
                      std::optional<FactSource> source = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.source = source;
  return c;
}

TEST(CallArtifact, AssembleSplitsByExactDirection) {
  const auto a = CallArtifact::assemble(
      "client-a", "Client A", {"Dana"}, "you: I will send the deck tomorrow, thanks",
      {owed("send deck", "i_owe", FactSource::perception), owed("sign SOW", "they_owe"),
       owed("odd", "I_OWE")},
      {"go with plan B", "ship Friday"}, "summary", {"$4,000"}, "pricing");
  ASSERT_EQ(a.commitmentsMine.size(), 1u);
  ASSERT_EQ(a.commitmentsTheirs.size(), 1u);
  EXPECT_EQ(a.commitmentsMine[0].description, "send deck");
  EXPECT_EQ(a.commitmentsMine[0].source, FactSource::call);
  EXPECT_EQ(a.commitmentsTheirs[0].source, FactSource::call);
  EXPECT_EQ(a.decisions, (std::vector<std::string>{"go with plan B", "ship Friday"}));
  EXPECT_EQ(a.language, CallLanguage::en);
  EXPECT_TRUE(a.fusedNotes.empty());
  EXPECT_FALSE(a.draftFollowUp);
}

TEST(CallArtifact, JsonLeavesAbsentOptionalsOutAndReadsLeniently) {
  CallArtifact a{std::nullopt, "unresolved", {}, {}};
  a.fusedNotes = {{"call back", FusedLine::Origin::human}};
  const nlohmann::json j = a;
  for (const char* key : {"spaceID", "topic", "draftFollowUp"}) EXPECT_FALSE(j.contains(key));
  EXPECT_EQ(j.get<CallArtifact>(), a);

  // An older file: no key numbers or topic, a note line without a segment.
  const auto old = nlohmann::json::parse(R"({
    "spaceID": "acme", "spaceDisplay": "Acme", "participants": ["Ana"], "language": "es",
    "commitmentsMine": [{"description": "enviar propuesta", "direction": "i_owe"}],
    "commitmentsTheirs": [], "decisions": ["seguir"], "summary": "resumen",
    "fusedNotes": [{"text": "llamar", "origin": "human"}], "draftFollowUp": "Hola",
    "extra": 1})");
  const auto read = old.get<CallArtifact>();
  EXPECT_EQ(read.spaceDisplay, "Acme");
  EXPECT_EQ(read.language, CallLanguage::es);
  EXPECT_EQ(read.decisions, std::vector<std::string>{"seguir"});
  EXPECT_TRUE(read.keyNumbers.empty());
  EXPECT_FALSE(read.topic);
  ASSERT_EQ(read.fusedNotes.size(), 1u);
  EXPECT_EQ(read.fusedNotes[0].text, "llamar");
  EXPECT_EQ(read.commitmentsMine.size(), 1u);

  const auto odd = nlohmann::json::parse(R"({"language": "xx", "spaceID": null,
    "fusedNotes": [{"text": "a", "origin": "human"}, {"text": "no origin"}],
    "decisions": ["a", 2], "summary": 5,
    "commitmentsMine": [{"description": 5}, {"description": "enviar propuesta"}]})")
                       .get<CallArtifact>();
  EXPECT_EQ(odd.language, CallLanguage::unknown);
  EXPECT_EQ(odd.spaceDisplay, "unresolved");
  EXPECT_FALSE(odd.spaceID);
  EXPECT_TRUE(odd.fusedNotes.empty());
  EXPECT_TRUE(odd.decisions.empty());
  EXPECT_EQ(odd.summary, "");
  // A commitment whose description is not text costs itself, never a blank row (issue 91).
  ASSERT_EQ(odd.commitmentsMine.size(), 1u);
  EXPECT_EQ(odd.commitmentsMine[0].description, "enviar propuesta");

  EXPECT_THROW(nlohmann::json::parse(R"({"spaceID": 3})").get<CallArtifact>(),
               nlohmann::json::exception);
  EXPECT_THROW(nlohmann::json::parse("[]").get<CallArtifact>(), nlohmann::json::exception);
}

TEST(CallArtifact, Rendered) {
  CallArtifact unresolved{std::nullopt, "unresolved", {}, {}};
  unresolved.fusedNotes = {{"call Ana", FusedLine::Origin::human}};
  EXPECT_EQ(unresolved.rendered(),
            "# Call · unresolved  ⚠︎ unresolved space — kept on-device (not egressed)\n"
            "language: unknown\n"
            "\nNotes (⊕ = your notes · ~ = Lumo):\n  ⊕ call Ana\n");

  auto full = CallArtifact::assemble("acme", "Acme", {"Dana", "Lee"}, "hello", {}, {"plan B"},
                                     "We agreed.", {}, std::nullopt);
  auto mine = owed("send deck", "i_owe");
  mine.dueDate = "2026-07-18";
  full.commitmentsMine = {mine};
  full.commitmentsTheirs = {owed("sign", "they_owe")};
  full.fusedNotes = {{"We agreed.", FusedLine::Origin::ai, 0}};
  full.draftFollowUp = "Hi Dana";
  EXPECT_EQ(full.rendered(),
            "# Call · Acme\nwith: Dana, Lee\nlanguage: en\n\nWe agreed.\n"
            "\nDecisions:\n  • plan B\n"
            "\nYou owe:\n  • send deck (due 2026-07-18)\n"
            "\nThey owe:\n  • sign\n"
            "\nNotes (⊕ = your notes · ~ = Lumo):\n  ~ We agreed.\n"
            "\n— drafted follow-up ———————————\nHi Dana\n");
}

TEST(NoteFusion, OperatorLinesThenSummaryThenKeyNumbers) {
  using Speaker = CallSegment::Speaker;
  const std::vector<CallSegment> segments = {{Speaker::me, "Hello there", 0, 1},
                                             {Speaker::them, "The budget is $4,000 total", 1, 2}};
  CallArtifact a{"acme", "Acme", {}, {}};
  a.summary = " BUDGET is $4,000 ";
  a.keyNumbers = {" $4,000 ", "  ", "12 units"};
  a.decisions = {"never a note"};
  const auto lines = NoteFusion::fuse({"  follow up  ", "", " \n"}, a, segments);
  const std::vector<FusedLine> expected = {{"follow up", FusedLine::Origin::human, std::nullopt},
                                           {" BUDGET is $4,000 ", FusedLine::Origin::ai, 1},
                                           {"$4,000", FusedLine::Origin::ai, 1},
                                           {"12 units", FusedLine::Origin::ai, std::nullopt}};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(SegmentLocator::firstMatch("  ", segments), std::nullopt);
  EXPECT_EQ(SegmentLocator::firstMatch("HELLO", segments), 0);
}

}  // namespace
}  // namespace lumo
