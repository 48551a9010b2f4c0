/*
 * Tests the static steps directly, then the whole path through `dedupe` against a test model with
 * scripted replies. The direct tests pin the fixed texts, the repair of odd groups, and the choice
 * and order of survivors. The fixture wraps `dedupe` to capture standard error, so a test can
 * check both the returned list and the logged line.
 */
#include "kit/extraction/SemanticDedup.hpp"

#include <gtest/gtest.h>
#include "kit/base/Error.hpp"
#include "kit/base/Text.hpp"
#include "kit/model/test/HostedModel.hpp"

namespace lumo {
namespace {

using Partition = SemanticDedup::Partition;

// The defaults make items tie on date and confidence, so a case differs only in what it passes.
StoredCommitment item(const std::string& description, std::optional<double> confidence = 0.5,
                      std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "notes.md";
  c.confidence = confidence;
  c.dueDate = std::move(due);
  return c;
}

TEST(SemanticDedupText, PromptAndHintAreExact) {
  // Pins the length, so a word or a joining space lost between the literals shows up.
  EXPECT_EQ(text::characterCount(SemanticDedup::prompt()), 548u);
  EXPECT_EQ(SemanticDedup::schemaHint(),
            R"({"groups": [[<0-based indices of entries that are the SAME task>]]})");
  EXPECT_EQ(SemanticDedup::schemaHint().size(), 67u);
}

TEST(SemanticDedupSanitize, MakesAnyReplyAPartition) {
  // In the first group 5 is out of range and the second 1 is a repeat, leaving {1}. The next group
  // loses its 1, and the group of −1 disappears. Positions 0 and 3 were never placed and follow as
  // singletons.
  EXPECT_EQ(SemanticDedup::sanitize({{5, 1, 1}, {1, 2}, {-1}}, 4), (Partition{{1}, {2}, {0}, {3}}));
  EXPECT_EQ(SemanticDedup::sanitize({}, 2), (Partition{{0}, {1}}));
  // With a count of 0 even position 0 is out of range.
  EXPECT_EQ(SemanticDedup::sanitize({{0}}, 0), Partition{});
  EXPECT_THROW(SemanticDedup::sanitize({}, -1), Error);
}

TEST(SemanticDedupCollapse, PicksSurvivorsAndKeepsFirstMemberOrder) {
  struct Case {
    std::string name;
    std::vector<StoredCommitment> items;
    std::string survivor;
  };
  // The cases follow the order of the tie-breaks, each equal on the rules before the one it tests.
  // "same" and "emas" both have four characters, so nothing separates them but position.
  const std::vector<Case> cases = {
      {"a due date beats confidence", {item("a", 0.9), item("b", 0.1, "2026-07-10")}, "b"},
      {"higher confidence, absent counts as 0", {item("a", std::nullopt), item("b", 0.9)}, "b"},
      {"shorter description", {item("longer one"), item("short")}, "short"},
      {"full tie keeps the first", {item("same"), item("emas")}, "same"},
  };
  for (const auto& c : cases) {
    const auto out = SemanticDedup::collapse(c.items, {{0, 1}});
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].description, c.survivor) << c.name;
  }
  const std::vector<StoredCommitment> four = {item("zero"), item("one", 0.9), item("two"),
                                              item("three", 0.1)};
  // In {3, 1} the search starts from item 3, but item 1 wins with 0.9 against 0.1. The smallest
  // positions are 2, 1 and 0, so the output order is the reverse of the groups'.
  const auto out = SemanticDedup::collapse(four, {{2}, {3, 1}, {0}});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].description, "zero");
  EXPECT_EQ(out[1].description, "one");
  EXPECT_EQ(out[2].description, "two");
  // Position 4 is one past the last of four items.
  EXPECT_THROW(SemanticDedup::collapse(four, {{0, 4}}), Error);
}

class SemanticDedupTest : public ::testing::Test {
 protected:
  // `stderrText` is replaced on each call and so describes the latest one, while `model` lives for
  // the whole test and its request count adds up.
  std::vector<StoredCommitment> dedupe(const std::vector<StoredCommitment>& items) {
    testing::internal::CaptureStderr();
    auto out = SemanticDedup(model.provider()).dedupe(items);
    stderrText = testing::internal::GetCapturedStderr();
    return out;
  }
  test::HostedModel model;
  std::string stderrText;
  // Items 0 and 2 stand for the same task; item 2 has the due date and so survives.
  std::vector<StoredCommitment> three = {item("send the punch-list", 0.5),
                                         item("book the venue", 0.5),
                                         item("share 3 homepage fixes", 0.9, "2026-07-10")};
};

TEST_F(SemanticDedupTest, SendsTheNumberedListAndCollapsesTheGroups) {
  EXPECT_EQ(dedupe({}), std::vector<StoredCommitment>{});
  EXPECT_EQ(dedupe({three[0]}), std::vector<StoredCommitment>{three[0]});
  EXPECT_EQ(model.requestCount(), 0u);

  // Prose before the JSON and the extra "note" key must not spoil the reply.
  model.reply(R"(Here you go: {"groups": [[0, 2], [1]], "note": "ok"})");
  // Item 2 comes first because its group's smallest position is 0.
  EXPECT_EQ(dedupe(three), (std::vector<StoredCommitment>{three[2], three[1]}));
  ASSERT_EQ(model.requestCount(), 1u);
  EXPECT_EQ(model.userTexts()[0],
            "0: send the punch-list\n1: book the venue\n2: share 3 homepage fixes");
  const auto body = model.server.requests()[0].json();
  EXPECT_EQ(body["max_tokens"], 700);
  EXPECT_EQ(body["system"].get<std::string>(),
            SemanticDedup::prompt() +
                "\n\nReturn ONLY valid JSON matching this shape (no prose, no code fences):\n" +
                SemanticDedup::schemaHint());
  EXPECT_TRUE(stderrText.empty());
}

TEST_F(SemanticDedupTest, UnusableRepliesLeaveTheListUnchanged) {
  // In turn: no JSON, a position that is not an integer, "groups" as an object, and no "groups"
  // key.
  for (const std::string reply : {"no JSON at all", R"({"groups": [[0.5, 1]]})",
                                  R"({"groups": {"a": 1}})", R"({"other": []})"}) {
    model.reply(reply);
    EXPECT_EQ(dedupe(three), three) << reply;
    // `rfind` with position 0 matches only at the start, so this is a prefix test that leaves the
    // rest of the message free.
    EXPECT_EQ(stderrText.rfind("  semantic-dedup failed: decode", 0), 0u) << stderrText;
  }
  model.fail();
  EXPECT_EQ(dedupe(three), three);
  EXPECT_EQ(stderrText.rfind("  semantic-dedup failed: http 400", 0), 0u) << stderrText;

  // Nonsense that decodes is repaired, never an error.
  model.reply(R"({"groups": [[7, -1, 1, 1], []]})");
  // 7 and −1 are out of range and the second 1 is a repeat, which leaves {1}, {0}, {2}. Sorting by
  // position restores the original list.
  EXPECT_EQ(dedupe(three), three);
  EXPECT_TRUE(stderrText.empty());
}

}  // namespace
}  // namespace lumo
