#include "kit/drafting/WhisperComposer.hpp"

#include <gtest/gtest.h>

#include "kit/drafting/test/DraftingFixture.hpp"

namespace lumo {
namespace {

using test::descriptions;
using test::owed;

TEST(WhisperComposer, DerivesTheMostPressingOwedItemsAndTheLeftOffLine) {
  SwapPayload swap;
  swap.spaceID = "acme";
  swap.display = "Acme";
  swap.openCommitments = {owed("deck", "2026-07-10"), owed("notes"),
                          owed("they send", "2026-01-01", "they_owe"),
                          owed("today item", "2026-07-01"), owed("late invoice", "2026-06-30")};
  swap.recentMemory = {
      "- [STATE.md] Built the validation instrument ⟨ingest⟩",
      "- [MEMORY.md] Empty memory template with unfilled section headers. ⟨ingest⟩"};

  const auto whisper = WhisperComposer::derive(swap, "2026-07-01");
  EXPECT_EQ(descriptions(whisper.owedHere),
            (std::vector<std::string>{"late invoice", "today item"}));
  EXPECT_EQ(whisper.owedCount, 4);
  EXPECT_EQ(whisper.leftOff, "Built the validation instrument");
  EXPECT_FALSE(whisper.isEmpty);
}

TEST(WhisperComposer, TheyOweOnlyAndNoUsableMemoryIsEmpty) {
  SwapPayload swap;
  swap.openCommitments = {owed("x", "2020-01-01", "they_owe")};
  swap.recentMemory = {"- ⟨confirmed⟩", "- "};
  const auto whisper = WhisperComposer::derive(swap, "2026-07-01");
  EXPECT_TRUE(whisper.isEmpty);
  EXPECT_EQ(whisper.owedCount, 0);
  EXPECT_TRUE(whisper.owedHere.empty());
}

TEST(WhisperComposer, CleansMemoryLines) {
  struct Case {
    std::string line;
    std::optional<std::string> cleaned;
  };
  const std::vector<Case> cases = {
      {"- [STATE.md] Built the validation instrument ⟨ingest⟩", "Built the validation instrument"},
      {"- you owe: send the deck ⟨confirmed⟩", "send the deck"},
      {"- YOU OWE: send the deck ⟨confirmed⟩", "send the deck"},
      {"- They Owe: the contract", "the contract"},
      {"- [MEMORY.md] Empty memory template with unfilled section headers. ⟨ingest⟩", std::nullopt},
      {"- ⟨ingest⟩", std::nullopt},
      {"- ", std::nullopt},
      {"", std::nullopt},
      {"[unclosed tag text", "[unclosed tag text"},
      {"- a ⟨x⟩ b ⟨y⟩", "a ⟨x⟩ b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WhisperComposer::cleanMemoryLine(c.line), c.cleaned) << c.line;
}

WhisperPayload whisperOf(std::vector<StoredCommitment> owedHere, long long count,
                         std::optional<std::string> leftOff = std::nullopt) {
  return WhisperPayload("acme", "Acme", std::move(leftOff), std::move(owedHere), count);
}

TEST(WhisperComposer, RendersLinesAndTheOverflow) {
  EXPECT_EQ(WhisperComposer::renderPlain(whisperOf({}, 0)),
            "In Acme \u2014 a fresh space, nothing left open.");
  EXPECT_EQ(WhisperComposer::renderPlain(
                whisperOf({owed("late", "2026-06-01"), owed("notes")}, 3, "met the team")),
            "Left off: met the team\nYou owe here: late (due 2026-06-01)\nYou owe here: notes\n"
            "  +1 more you owe here\n");
  EXPECT_EQ(WhisperComposer::renderPlain(whisperOf({}, 0, "met the team")),
            "Left off: met the team\n");
}

TEST(WhisperComposer, TheButtonFollowsTheRouter) {
  const auto reply = whisperOf({owed("send the Q4 renewal quote to Ana")}, 1);
  EXPECT_EQ(WhisperComposer::cta(reply, true, {}),
            (WhisperCTA{WhisperAction::draft("acme"), "Draft reply \u21A9"}));
  const WhisperCTA showMe{WhisperAction::showEvidence("acme"), "Show me \u21A9"};
  EXPECT_EQ(WhisperComposer::cta(reply, false, {}), showMe);
  EXPECT_EQ(WhisperComposer::cta(whisperOf({}, 0, "met the team"), true, {}), showMe);
  const auto scaffold =
      whisperOf({owed("Score the journal file against the 3-gate rubric and emit GO/NO-GO")}, 1);
  const auto cta = WhisperComposer::cta(scaffold, true, {});
  EXPECT_EQ(cta.action, WhisperAction::startWithScaffold("acme"));
  EXPECT_EQ(WhisperAction::openDay("x"), WhisperAction::showEvidence("x"));
}

TEST(WhisperRecall, RemembersOnlyNonEmptyWhispers) {
  WhisperRecall recall;
  EXPECT_FALSE(recall.isRecallable());
  EXPECT_FALSE(recall.menuTitle());
  SwapPayload first;
  first.display = "Acme";
  recall.remember(first, whisperOf({}, 0, "met"), 0.8);
  EXPECT_EQ(recall.menuTitle(), "Reopen last whisper \u2014 Acme");
  SwapPayload empty;
  empty.display = "Empty";
  recall.remember(empty, whisperOf({}, 0), 0.9);
  EXPECT_EQ(recall.menuTitle(), "Reopen last whisper \u2014 Acme");
  EXPECT_EQ(recall.confidence, 0.8);
  SwapPayload newer;
  newer.display = "Globex";
  recall.remember(newer, whisperOf({owed("x")}, 1), 0.65);
  EXPECT_EQ(recall.menuTitle(), "Reopen last whisper \u2014 Globex");
}

}  // namespace
}  // namespace lumo
