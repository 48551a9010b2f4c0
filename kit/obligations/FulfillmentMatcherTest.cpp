/*
 * Checks which promise a message is matched to, and with what score, on lists small enough to
 * count by hand. Most cases go through match(), which builds a fresh index per call; the last one
 * keeps an Index beside a plain list and compares the two. The expected scores depend on which
 * words CommitmentDedup::normalize keeps.
 */
#include "kit/obligations/FulfillmentMatcher.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

StoredCommitment owed(std::string description, std::optional<std::string> observedAt = {}) {
  return {.description = std::move(description),
          .direction = "i_owe",
          .sourceFile = "promise",
          .observedAt = std::move(observedAt)};
}

TEST(FulfillmentMatcher, KeepsThePromiseTheMessageCovers) {
  const std::vector<StoredCommitment> open = {owed("send the revised deck")};
  struct Case {
    std::string sent;
    std::optional<double> score;
  };
  // Three words of the promise count: send, revised, deck. "Sending" is not "send", so the first
  // case shares two of three, 0.67, which passes 0.6; "Here is the deck" shares one, 0.33, and
  // does not.
  const std::vector<Case> cases = {
      {"Sending the revised deck now", 2.0 / 3},
      {"send the revised deck", 1.0},
      {"Here is the deck", std::nullopt},
      {"revised deck attached", 2.0 / 3},
      {"I will", std::nullopt},
      {"it is", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto match = FulfillmentMatcher::match(c.sent, open);
    ASSERT_EQ(match.has_value(), c.score.has_value()) << c.sent;
    if (match) {
      EXPECT_DOUBLE_EQ(match->score, *c.score) << c.sent;
      EXPECT_EQ(match->obligation, open[0]);
    }
  }
}

TEST(FulfillmentMatcher, DueWordsAndWordlessPromises) {
  // "to a" keeps no words, so it has no postings and is skipped before its score could divide by
  // zero.
  const std::vector<StoredCommitment> open = {owed("call her by friday"), owed("to a"),
                                              owed("do it by eod")};
  EXPECT_EQ(FulfillmentMatcher::match("call", open)->obligation, open[0]);
  // A full score from "call" alone shows that "her by friday" does not count.
  EXPECT_DOUBLE_EQ(FulfillmentMatcher::match("call done", open)->score, 1.0);
  EXPECT_EQ(FulfillmentMatcher::match("to a", open), std::nullopt);
  EXPECT_EQ(FulfillmentMatcher::match("do", open)->obligation, open[2]);
  EXPECT_EQ(FulfillmentMatcher::match("call", {}), std::nullopt);
}

TEST(FulfillmentMatcher, OnlyWhatIOweAndTheNewestOfATie) {
  StoredCommitment theirs = owed("send the revised deck");
  theirs.direction = "they_owe";
  EXPECT_EQ(FulfillmentMatcher::match("send the revised deck", {theirs}), std::nullopt);

  // Both promises score 1.0, so the time decides, in either list order; timestamps are compared as
  // text.
  const auto older = owed("send the deck", "2026-07-12T10:00:00Z");
  const auto newer = owed("send deck", "2026-07-12T11:00:00Z");
  EXPECT_EQ(FulfillmentMatcher::match("send the deck", {older, newer})->obligation, newer);
  EXPECT_EQ(FulfillmentMatcher::match("send the deck", {newer, older})->obligation, newer);
  // Same score and same time: the earlier in the list stays. Absent times, as in the next case,
  // tie the same way.
  const auto twin = owed("deck send", "2026-07-12T10:00:00Z");
  EXPECT_EQ(FulfillmentMatcher::match("send the deck", {older, twin})->obligation, older);
  EXPECT_EQ(FulfillmentMatcher::match("send the deck", {owed("send deck"), owed("deck send")})
                ->obligation.description,
            "send deck");
  // A better score beats a newer one.
  EXPECT_EQ(FulfillmentMatcher::match(
                "send the deck", {owed("send the deck and notes", "9"), owed("send the deck", "0")})
                ->obligation.description,
            "send the deck");
}

TEST(FulfillmentMatcher, TheIndexAgreesWithTheList) {
  FulfillmentMatcher::Index index;
  std::vector<StoredCommitment> open;
  for (int i = 0; i < 50; ++i) {
    open.push_back(owed("send report r" + std::to_string(i) + " to finance"));
    index.add(open.back());
  }
  // Highest position first, so each removal leaves the positions still to be removed unchanged.
  for (std::size_t gone : {49u, 3u, 0u}) {
    index.remove(gone);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(gone));
  }
  ASSERT_EQ(index.size(), open.size());
  // The remaining promises share only "report" and "finance" with this message, two words of four,
  // 0.5, which is below the threshold.
  EXPECT_EQ(index.best("report r3 sent to finance"), std::nullopt) << "removed";
  const auto best = index.best("report r17 sent to finance");
  const auto match = FulfillmentMatcher::match("report r17 sent to finance", open);
  ASSERT_TRUE(best && match);
  // With r0 and r3 gone, r17 stands at position 15, so this holds only if best() returns list
  // positions and not entry ids.
  EXPECT_EQ(open[best->first], match->obligation);
  EXPECT_EQ(match->obligation.description, "send report r17 to finance");
}

}  // namespace
}  // namespace lumo
