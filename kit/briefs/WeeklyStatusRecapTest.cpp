/*
 * Pins how a status recap is assembled, rendered, encoded and built from disk, using literal
 * dates. Most tests hand commitments and ledger verdicts straight to assemble through small
 * helpers and compare the resulting descriptions in order, while those that call build first fill
 * a workspace in a temporary folder. A verdict finds its commitment by a key made of the space, a
 * bar and the description, so the texts on both sides of a case have to agree. The closing test
 * runs the recap's own self-test with the temporary directory redirected.
 */
#include "kit/briefs/WeeklyStatusRecap.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {
namespace {

using Status = CommitmentResolution::Status;
// Both ends belong to the period: verdicts at 2026-06-15T00:00:00Z and 2026-07-05T23:59:59Z are
// expected as delivered. Today is also the last day, and the snooze cases sit right around it, so
// moving either constant changes what they prove.
const RecapPeriod kPeriod{"2026-06-15", "2026-07-05"};
const std::string kToday = "2026-07-05";

// The source file is a fixed filler that no expectation reads. An omitted due date stays absent,
// which is what the undated sorting cases rely on.
StoredCommitment owed(std::string description, std::string direction,
                      std::optional<std::string> due = std::nullopt) {
  return {.description = std::move(description),
          .direction = std::move(direction),
          .dueDate = std::move(due),
          .sourceFile = "x"};
}

// The key is the full "space|description" text, not the description alone. The `at` instant
// decides which verdict on a key is the latest, and `until` is the day a snooze ends.
CommitmentResolution verdict(std::string key, Status status, std::string at,
                             std::optional<std::string> until = std::nullopt) {
  return {std::move(key), status, std::move(until), std::move(at)};
}

// Keeps the order of the items, so comparing the result with a list checks the sorting as well as
// the selection.
std::vector<std::string> descriptions(const std::vector<RecapItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.description);
  return out;
}

// Passes no set of "not today" marks, so nothing is hidden on that account; the test of those
// marks calls WeeklyStatusRecap directly.
RecapArtifact assemble(const std::vector<StoredCommitment>& commitments,
                       const std::vector<CommitmentResolution>& resolutions,
                       RecapSegment segment = RecapSegment::clientStatus, std::int64_t touches = 0,
                       const std::string& space = "acme") {
  return WeeklyStatusRecap::assemble(space, "Acme Co", segment, kPeriod, kToday, commitments,
                                     resolutions, touches);
}

// Delivered items are expected oldest verdict first: 06-15, 06-16, 07-05. Only the first bar ends
// the space, so "acme|a|b" yields "a|b", and the space must match whole, which rules out both
// "acme-old" and "acm". The bare "2026-06" sorts before "2026-06-15" as text and so falls outside
// the period. A dismissal one day after a done verdict takes the item out again.
TEST(WeeklyStatusRecap, DeliveredIsTheLatestDoneVerdictInsideThePeriod) {
  const std::vector<CommitmentResolution> ledger = {
      verdict("acme|on the first day", Status::done, "2026-06-15T00:00:00Z"),
      verdict("acme|on the last day", Status::done, "2026-07-05T23:59:59Z"),
      verdict("acme|before", Status::done, "2026-06-14T23:59:59Z"),
      verdict("acme|after", Status::done, "2026-07-06T00:00:00Z"),
      verdict("acme|done then dismissed", Status::done, "2026-06-20T00:00:00Z"),
      verdict("acme|done then dismissed", Status::dismissed, "2026-06-21T00:00:00Z"),
      verdict("acme|a|b", Status::done, "2026-06-16T00:00:00Z"),
      verdict("acme-old|prefixed space", Status::done, "2026-06-16T00:00:00Z"),
      verdict("acm|shorter space", Status::done, "2026-06-16T00:00:00Z"),
      verdict("acme|short", Status::done, "2026-06"),  // first ten characters: "2026-06"
  };
  EXPECT_EQ(descriptions(assemble({}, ledger).delivered),
            (std::vector<std::string>{"on the first day", "a|b", "on the last day"}));
}

// Dated items come first by day, then undated ones, with ties settled by description: "same day a"
// precedes "same day z", both due 2026-07-07.
TEST(WeeklyStatusRecap, OpenAndWaitingFollowTheLatestVerdictAndSortDatedFirst) {
  const std::vector<StoredCommitment> commitments = {
      owed("undated b", "i_owe"),
      owed("later", "i_owe", "2026-07-10"),
      owed("undated a", "i_owe"),
      owed("overdue", "i_owe", "2026-06-01"),
      owed("same day z", "i_owe", "2026-07-07"),
      owed("same day a", "i_owe", "2026-07-07"),
      owed("done long ago", "i_owe", "2026-01-01"),
      owed("dismissed", "i_owe"),
      owed("snoozed past today", "i_owe"),
      owed("snoozed until today", "i_owe"),
      owed("snoozed without a day", "i_owe"),
      owed("snoozed then reopened by a later verdict", "i_owe"),
      owed("they send it", "they_owe", "2026-07-01"),
      owed("someone", "I_OWE"),  // neither direction exactly
  };
  // A snooze hides an item only while its day lies after today: with today at 2026-07-05, one
  // until 07-06 hides and one until 07-05 no longer does. A snooze without a day hides nothing.
  // The done verdict from January is outside the period, yet it still closes its commitment.
  const std::vector<CommitmentResolution> ledger = {
      verdict("acme|done long ago", Status::done, "2026-01-02T00:00:00Z"),
      verdict("acme|dismissed", Status::dismissed, "2026-06-20T00:00:00Z"),
      verdict("acme|snoozed past today", Status::snoozed, "2026-06-20T00:00:00Z", "2026-07-06"),
      verdict("acme|snoozed until today", Status::snoozed, "2026-06-20T00:00:00Z", "2026-07-05"),
      verdict("acme|snoozed without a day", Status::snoozed, "2026-06-20T00:00:00Z"),
      verdict("acme|snoozed then reopened by a later verdict", Status::dismissed,
              "2026-06-19T00:00:00Z"),
      verdict("acme|snoozed then reopened by a later verdict", Status::snoozed,
              "2026-06-20T00:00:00Z", "2026-06-30"),
  };
  const auto recap = assemble(commitments, ledger);
  EXPECT_EQ(
      descriptions(recap.open),
      (std::vector<std::string>{"overdue", "same day a", "same day z", "later",
                                "snoozed then reopened by a later verdict", "snoozed until today",
                                "snoozed without a day", "undated a", "undated b"}));
  // Compares whole items, so the due date and the direction have to be carried over along with the
  // description.
  EXPECT_EQ(recap.waiting,
            (std::vector<RecapItem>{{"they send it", "2026-07-01", std::string("they_owe")}}));
}

// The two spellings of the accented letter differ byte for byte, so a plain string comparison
// would leave the commitment open and report the delivery under another spelling.
TEST(WeeklyStatusRecap, KeysMatchAsCanonicalText) {
  // The ledger wrote the accent decomposed; the store holds it precomposed.
  const auto recap =
      assemble({owed("caf\u00E9 order", "i_owe")},
               {verdict("acme|cafe\u0301 order", Status::done, "2026-06-20T10:00:00Z")});
  EXPECT_TRUE(recap.open.empty());
  EXPECT_EQ(descriptions(recap.delivered), (std::vector<std::string>{"caf\u00E9 order"}));
}

// What the operator put out of sight for today on the day card is settled here too, owed
// and waited-on alike, and read from the real ledger by build: a mark of another day or
// another space hides nothing, and an equivalent spelling is the same key.
TEST(WeeklyStatusRecap, WorkMarkedNotTodayIsLeftOutAsOnEveryCard) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.scaffold("tester");
  workspace.ensureSpace("acme", "Acme Co", "client", CloudPolicy::redacted);
  FileMemoryStore store(workspace);
  // Three items are owed by the operator and two by the other side, so the marks below can be seen
  // to act on both lists.
  store.addCommitments(std::string("acme"),
                       {owed("ship docs", "i_owe"), owed("caf\u00E9 order", "i_owe"),
                        owed("send the invoice", "i_owe"), owed("sign the contract", "they_owe"),
                        owed("review the deck", "they_owe")});
  const SnoozeLedger snoozes(workspace);
  snoozes.snooze("acme", "send the invoice", "2026-07-04");  // yesterday's mark, since dropped
  // The same description is marked in two spaces; only the mark for "acme" on the next line may
  // hide the item there.
  snoozes.snooze("other", "ship docs", kToday);
  snoozes.snooze("acme", "ship docs", kToday);
  snoozes.snooze("acme", "cafe\u0301 order", kToday);
  snoozes.snooze("acme", "sign the contract", kToday);

  // Of the three owed items, "ship docs" and the accented one carry a mark for today, which leaves
  // the invoice; of the two awaited ones, the contract is marked, which leaves the deck.
  const auto recap = WeeklyStatusRecap::build("acme", RecapSegment::clientStatus, kPeriod, kToday,
                                              workspace, store, ResolutionLedger(workspace), 0);
  EXPECT_EQ(descriptions(recap.open), (std::vector<std::string>{"send the invoice"}));
  EXPECT_EQ(descriptions(recap.waiting), (std::vector<std::string>{"review the deck"}));

  // Hands over the marks for 2026-07-06, a day for which none was made, so the three owed items
  // are all open again. The two awaited ones belong to the other list and do not count towards the
  // size.
  const auto tomorrow = WeeklyStatusRecap::assemble(
      "acme", "Acme Co", RecapSegment::clientStatus, kPeriod, "2026-07-06",
      store.commitments("acme"), {}, 0, snoozes.snoozedToday("2026-07-06"));
  EXPECT_EQ(tomorrow.open.size(), 3u) << "a mark holds for its day only";
}

// Compares complete texts, so a changed bullet, blank line or heading fails here. A section
// without items loses its heading too, and the text ends without a line break.
TEST(WeeklyStatusRecap, RendersEachSegment) {
  const std::vector<StoredCommitment> commitments = {owed("ship docs", "i_owe", "2026-07-01"),
                                                     owed("sign SOW", "they_owe")};
  const std::vector<CommitmentResolution> ledger = {
      verdict("acme|deliver prototype", Status::done, "2026-07-02T10:00:00Z")};
  EXPECT_EQ(WeeklyStatusRecap::render(assemble(commitments, ledger, RecapSegment::clientStatus, 7)),
            "Status update \u2014 Acme Co\n2026-06-15 \u2192 2026-07-05\n\n"
            "Delivered this period\n  \u2713 deliver prototype\n\n"
            "In progress / up next\n  \u2192 ship docs (due 2026-07-01)\n\n"
            "Waiting on you\n  \u2022 sign SOW\n\n"
            "Worked on this: 7 updates this period.");
  // One touch takes the singular, "1 commit", where the seven above read "7 updates"; with zero
  // touches, as in the next two renders, the closing line is left out altogether.
  EXPECT_EQ(WeeklyStatusRecap::render(assemble(commitments, ledger, RecapSegment::standup, 1)),
            "Standup \u2014 Acme Co\n2026-06-15 \u2192 2026-07-05\n\n"
            "Shipped:\n  - [x] deliver prototype\n"
            "In flight:\n  - [ ] ship docs (due 2026-07-01)\n"
            "Blocked / waiting on:\n  - [~] sign SOW\n\n"
            "Touchpoints: 1 commit this period.");
  EXPECT_EQ(WeeklyStatusRecap::render(assemble(commitments, {}, RecapSegment::studyReview, 0)),
            "Study review \u2014 Acme Co\n2026-06-15 \u2192 2026-07-05\n\n"
            "To study next:\n  \u2610 ship docs (due 2026-07-01)\n"
            "Awaiting feedback / grades:\n  \u2026 sign SOW");
  EXPECT_EQ(WeeklyStatusRecap::render(assemble({}, ledger, RecapSegment::clientStatus, 0)),
            "Status update \u2014 Acme Co\n2026-06-15 \u2192 2026-07-05\n\n"
            "Delivered this period\n  \u2713 deliver prototype");
}

// Touches alone do not make a recap worth reporting: five are passed with no items, and the recap
// still counts as empty and renders its segment's sentence.
TEST(WeeklyStatusRecap, EmptyRecapsSayNothingHappenedAndNegativeTouchesClamp) {
  struct Case {
    RecapSegment segment;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {RecapSegment::clientStatus, "No tracked updates to report for this period."},
      {RecapSegment::standup, "No activity logged for this period."},
      {RecapSegment::studyReview, "Nothing studied or logged for this period yet."},
  };
  for (const auto& c : cases) {
    const auto recap = assemble({}, {}, c.segment, 5);
    EXPECT_TRUE(recap.isEmpty());
    const std::string text = WeeklyStatusRecap::render(recap);
    EXPECT_TRUE(text.ends_with("2026-06-15 \u2192 2026-07-05\n\n" + c.sentence)) << text;
  }
  EXPECT_EQ(assemble({}, {}, RecapSegment::standup, -4).touches, 0);
  // Line breaks of the display are trimmed at the ends only.
  auto recap = assemble({owed("x", "i_owe")}, {});
  recap.display = "Acme\u2028";
  recap.touches = 0;
  // With zero touches this item ends the text, so its line breaks fall at the very end and are
  // trimmed. The U+2028 after the display is followed by the period line, so it stays.
  recap.open[0].description = "x\r\n\u0085";
  EXPECT_EQ(WeeklyStatusRecap::render(recap),
            "Status update \u2014 Acme\u2028\n2026-06-15 \u2192 2026-07-05\n\n"
            "In progress / up next\n  \u2192 x");
}

// The sample holds one open and one delivered item, because the cases below edit the first open
// item and the two checks after the round trip read the first delivered one.
TEST(RecapArtifact, JsonRoundTripsAndRefusesBadDocuments) {
  auto recap = assemble({owed("ship docs", "i_owe", "2026-07-01")},
                        {verdict("acme|done", Status::done, "2026-07-02T10:00:00Z")},
                        RecapSegment::standup, 3);
  const Json encoded = recap;
  EXPECT_EQ(encoded.get<RecapArtifact>(), recap);
  // A delivered item has neither a due date nor a direction here, and absent values are to be left
  // out of the JSON rather than written as null.
  EXPECT_FALSE(encoded["delivered"][0].contains("dueDate"));
  EXPECT_FALSE(encoded["delivered"][0].contains("direction"));

  struct Case {
    std::string label;
    std::function<void(Json&)> change;
    bool reads;
  };
  // Segment, open, touches, the period's end and an item's description are required and strictly
  // typed, down to the case of the segment and a whole number for touches. An item's due date and
  // direction may be missing or null, but a present value of the wrong type is refused. Unknown
  // keys are ignored.
  const std::vector<Case> cases = {
      {"bad segment", [](Json& j) { j["segment"] = "weekly"; }, false},
      {"segment case", [](Json& j) { j["segment"] = "Standup"; }, false},
      {"missing open", [](Json& j) { j.erase("open"); }, false},
      {"missing touches", [](Json& j) { j.erase("touches"); }, false},
      {"touches 3.5", [](Json& j) { j["touches"] = 3.5; }, false},
      {"touches text", [](Json& j) { j["touches"] = "3"; }, false},
      {"period without end", [](Json& j) { j["period"].erase("end"); }, false},
      {"item without description", [](Json& j) { j["open"][0].erase("description"); }, false},
      {"dueDate null", [](Json& j) { j["open"][0]["dueDate"] = nullptr; }, true},
      {"direction missing", [](Json& j) { j["open"][0].erase("direction"); }, true},
      {"direction a number", [](Json& j) { j["open"][0]["direction"] = 1; }, false},
      {"unknown key", [](Json& j) { j["extra"] = true; }, true},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh copy, so a key erased by one case is still there for the next.
    Json j = encoded;
    c.change(j);
    bool read = true;
    try {
      (void)j.get<RecapArtifact>();
    } catch (const std::exception&) {
      // Any standard exception counts as a refusal; the test does not fix which type is thrown.
      read = false;
    }
    EXPECT_EQ(read, c.reads) << c.label;
  }
}

// The card's body must equal the full render, and its counts must follow the three lists, so the
// card cannot drift from the text it previews.
TEST(RecapArtifact, PreviewCardSummarisesTheRender) {
  const auto recap =
      assemble({owed("a", "i_owe"), owed("b", "they_owe")}, {}, RecapSegment::studyReview);
  const auto card = recap.previewCard();
  EXPECT_EQ(card.title, "Acme Co \u2014 study review");
  EXPECT_EQ(card.subtitle, "2026-06-15 \u2192 2026-07-05");
  EXPECT_EQ(card.deliveredCount, 0);
  EXPECT_EQ(card.openCount, 1);
  EXPECT_EQ(card.waitingCount, 1);
  EXPECT_EQ(card.body, WeeklyStatusRecap::render(recap));
}

// Fails only when a space's commitments are read; the other overrides do nothing and exist because
// the base class needs them.
class ThrowingStore final : public MemoryStore {
 public:
  void addCommitments(const std::optional<std::string>&,
                      const std::vector<StoredCommitment>&) override {}
  std::vector<StoredCommitment> commitments(const std::string&) override {
    throw Error("store offline");
  }
  std::vector<StoredCommitment> globalCommitments() override { return {}; }
  void replaceCommitments(const std::optional<std::string>&,
                          const std::vector<StoredCommitment>&) override {}
};

// The negative touch count goes in through build as well, to show that the clamp to zero holds on
// this path and not just in assemble.
TEST(WeeklyStatusRecap, BuildReadsTheRealStoresAndSurvivesBrokenOnes) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.scaffold("tester");
  workspace.ensureSpace("acme", "Acme Co", "client", CloudPolicy::redacted);
  FileMemoryStore store(workspace);
  store.addCommitments(std::string("acme"), {owed("ship docs", "i_owe", "2026-07-01")});
  const ResolutionLedger ledger(workspace);
  ledger.resolve("acme", "deliver prototype", Status::done, std::nullopt, "2026-07-02T10:00:00Z");

  auto recap = WeeklyStatusRecap::build("acme", RecapSegment::clientStatus, kPeriod, kToday,
                                        workspace, store, ledger, -2);
  EXPECT_EQ(recap.display, "Acme Co");
  EXPECT_EQ(descriptions(recap.open), (std::vector<std::string>{"ship docs"}));
  EXPECT_EQ(descriptions(recap.delivered), (std::vector<std::string>{"deliver prototype"}));
  EXPECT_EQ(recap.touches, 0);

  // Both sources now fail at once: the store throws and the ledger file holds malformed JSON. The
  // unnamed stream is destroyed at the end of its statement, so the text is on disk before build
  // reads it.
  ThrowingStore broken;
  { std::ofstream(ledger.url()) << "{not json"; }
  // Neither failure may escape build. The recap comes back empty even though one touch is passed.
  recap = WeeklyStatusRecap::build("acme", RecapSegment::clientStatus, kPeriod, kToday, workspace,
                                   broken, ledger, 1);
  EXPECT_TRUE(recap.isEmpty());
  // A space id that is no folder name reads the prettified id and nothing else.
  recap = WeeklyStatusRecap::build("../x", RecapSegment::clientStatus, kPeriod, kToday, workspace,
                                   store, ledger, 0);
  EXPECT_TRUE(recap.isEmpty());
}

TEST(WeeklyStatusRecapSelftest, EveryCheckPassesAndNoScratchFolderStays) {
  test::TempDir tmp;
  const char* previous = ::getenv("TMPDIR");
  // The value is copied because the setenv below may invalidate the pointer getenv returned. After
  // that, `previous` only tells whether the variable was set at all.
  const std::string saved = previous ? previous : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  std::vector<std::pair<std::string, bool>> results;
  runWeeklyStatusRecapSelftest(
      [&](const std::string& description, bool ok) { results.emplace_back(description, ok); });
  // Restored before the assertions, since a failing ASSERT returns from the test at once and would
  // leave later tests with a folder that is gone.
  previous ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
  // Adding or removing a self-test check means changing this count. It is an ASSERT because
  // front() below needs a non-empty list.
  ASSERT_EQ(results.size(), 27u);
  for (const auto& [description, ok] : results) EXPECT_TRUE(ok) << description;
  EXPECT_EQ(results.front().first, "recap: delivered rolls up the resolution INSIDE the period");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace lumo
