/*
 * Pins the sample values of the preview cards, from row captions and seeded due days to call
 * lengths and quoted texts. Each test parses a fixed now, and those that check local days also set
 * a time zone, so the results depend on neither the clock nor the machine's zone. The expected
 * texts are the English ones, so arabicSamples() must be false while these run.
 */
#include "kit/ui-models/DayCardSamples.hpp"

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"

namespace lumo {
namespace {

TEST(DayCardSamples, FullCardRowsAndTheirSeed) {
  // Set before any sample is built, because due days are taken in the current zone at the time of
  // the call.
  test::ScopedTimeZone zone("America/Los_Angeles");
  // 02:30 UTC is still the evening before in Los Angeles.
  const TimePoint now = parseIso("2026-07-16T02:30:00Z").value();
  const auto work = DayCardSamples::workRows(now);
  ASSERT_EQ(work.size(), 6u);
  EXPECT_EQ(DayCardSamples::fullTitle(work.size()), "Good afternoon \u2014 6 need you");
  EXPECT_EQ(work[0].space, "vantry");
  EXPECT_EQ(work[0].description, "Send the updated bot avatars");
  EXPECT_EQ(work[0].citation->quote, "can you send the updated bot avatars by tomorrow?");
  const std::vector<std::string> dates = {"due tomorrow", "overdue · 2d", "due today",
                                          "due Fri",      "due Mon",      "due Fri"};
  const std::vector<std::string> acts = {"Draft reply ↩", "Pick up where you left off ↩",
                                         "Draft ↩",       "Start it ↩",
                                         "Draft ↩",       "Draft ↩"};
  for (std::size_t i = 0; i < work.size(); ++i) {
    EXPECT_EQ(work[i].dateText, dates[i]) << i;
    EXPECT_EQ(work[i].actText(), acts[i]) << i;
    EXPECT_EQ(work[i].reason, "preview") << i;
    // The evidence stamp stays in UTC and reads July 16, although the local day in this test is
    // July 15.
    EXPECT_EQ(work[i].evidenceAt, "2026-07-16T02:30:00Z") << i;
    EXPECT_FALSE(work[i].lastContext) << i;
  }
  // The last two rows are the sparse ones: the fifth has no citation, and the sixth has a call
  // origin instead of provenance.
  EXPECT_FALSE(work[4].citation);
  EXPECT_FALSE(work[5].provenance);
  EXPECT_EQ(work[5].callOrigin,
            (BriefCallOrigin{"2026-07-15T15-04-50Z-quillmar-contabilidad.json", 1, "Jul 15"}));

  const auto seed = DayCardSamples::workSeed(now);
  ASSERT_EQ(seed.size(), 6u);
  // Counted from the local day, July 15: one day ahead, two back, the day itself, then four, three
  // and four ahead. Counting from the UTC date would put every one of these a day later.
  const std::vector<std::string> due = {"2026-07-16", "2026-07-13", "2026-07-15",
                                        "2026-07-19", "2026-07-18", "2026-07-19"};
  // Compares by index, so reordering workRows without its offsets, or the other way round, fails
  // here.
  for (std::size_t i = 0; i < seed.size(); ++i) {
    EXPECT_EQ(seed[i].first, work[i].space) << i;
    EXPECT_EQ(seed[i].second.description, work[i].description) << i;
    EXPECT_EQ(seed[i].second.dueDate, due[i]) << i;
    EXPECT_EQ(seed[i].second.sourceFile, "preview") << i;
  }
  EXPECT_EQ(seed[2].second.lastContext->bundleID, "com.apple.iWork.Numbers");
  EXPECT_EQ(seed[2].second.lastContext->docPath, "/tmp/preview.numbers");

  const auto review = DayCardSamples::reviewRows(now);
  ASSERT_EQ(review.size(), 4u);
  const std::vector<std::string> captions = {"Jul 1", "Numbers · Jul 2", "Telegram · Jul 3",
                                             "Mail · Jul 2"};
  for (std::size_t i = 0; i < review.size(); ++i) {
    EXPECT_EQ(review[i].provenance, captions[i]) << i;
    EXPECT_EQ(review[i].dateText, "") << i;
    EXPECT_EQ(review[i].citation->space, review[i].space) << i;
  }
}

TEST(DayCardSamples, QuotedCardTexts) {
  const TimePoint now = parseIso("2026-07-16T09:00:00Z").value();
  const auto ledger = DayCardSamples::ledger(now);
  EXPECT_EQ(ledger.headline, "While you slept, Lumo:");
  // 2 + 1 + 1 + 1 from the hand-written counts, which has to equal the number of entries checked
  // next.
  EXPECT_EQ(ledger.totalCount(), 5);
  ASSERT_EQ(ledger.entries.size(), 5u);
  EXPECT_EQ(ledger.entries[1].detail, "surfaced something you'd forgotten");
  EXPECT_FALSE(ledger.entries[4].at);

  const auto swap = DayCardSamples::swap(now);
  EXPECT_EQ(swap.headline, "Switched to Vantry \u2014 here's where we left off");
  ASSERT_EQ(swap.openCommitments.size(), 2u);
  EXPECT_EQ(swap.openCommitments[1].direction, "they_owe");
  EXPECT_FALSE(swap.openCommitments[1].confidence);
  EXPECT_EQ(swap.recentMemory, std::vector<std::string>{"- reviewed the pricing deck together"});

  // size() counts bytes, so any edit to the English draft that changes its length, even by a
  // comma, needs a new number here.
  EXPECT_EQ(DayCardSamples::draftBody().size(), 178u);
  EXPECT_EQ(DayCardSamples::draftGrounding().at(0), "Quillmar Contabilidad");

  // Built field by field instead of through the samples' own helper, so a wrong or swapped
  // argument there shows up in the comparison.
  StoredCommitment caught;
  caught.description = "send the revised Q3 proposal";
  caught.direction = "i_owe";
  caught.dueDate = "friday";
  caught.sourceFile = "promise:vantry";
  caught.source = FactSource::perception;
  caught.confidence = 0.92;
  caught.observedAt = "2026-07-16T09:00:00Z";
  EXPECT_EQ(DayCardSamples::promise(now),
            (PromiseLoop::Raised{caught, "friday", 0.92, "2026-07-16T09:00:00Z"}));
}

TEST(DayCardSamples, RecentCallsStartWithinTheLastDay) {
  const TimePoint now = parseIso("2026-07-16T20:00:00Z").value();
  const auto calls = DayCardSamples::recentCalls(now);
  ASSERT_EQ(calls.size(), 2u);
  // 18 hours before 20:00 is 02:00 on the same UTC day, and the second call's three hours give
  // 17:00. The lengths are the differences of the offsets: 64800 - 58980 = 5820 and 10800 - 10080
  // = 720.
  EXPECT_EQ(calls[0].startedAt, "2026-07-16T02:00:00Z");
  EXPECT_EQ(calls[0].durationSeconds(), 5820);
  EXPECT_EQ(calls[1].startedAt, "2026-07-16T17:00:00Z");
  EXPECT_EQ(calls[1].durationSeconds(), 720);
  EXPECT_EQ(calls[0].artifact.language, CallLanguage::es);
  EXPECT_EQ(calls[0].artifact.commitmentsMine.size(), 4u);
  EXPECT_EQ(calls[0].artifact.commitmentsTheirs.size(), 2u);
  EXPECT_EQ(calls[1].artifact.commitmentsMine.at(0).description, "send the SOW");
  for (const auto& call : calls) {
    EXPECT_TRUE(call.resolved());
    // recentCalls sets neither the segments nor transcriptOmitted, so these two checks hold the
    // samples to a record's defaults.
    EXPECT_TRUE(call.segments.empty());
    EXPECT_FALSE(call.transcriptOmitted);
    for (const auto& c : call.artifact.commitmentsMine) EXPECT_EQ(c.source, FactSource::call);
  }
}

TEST(DayCardSamples, PrecisionCommitments) {
  // This zone is 14 hours ahead of UTC, so noon UTC on July 16 is already July 17 there, and the
  // runbook item falls due on July 4. A due day taken from the UTC date would be one day off.
  test::ScopedTimeZone zone("Pacific/Kiritimati");
  const TimePoint now = parseIso("2026-07-16T12:00:00Z").value();
  const auto commitments = DayCardSamples::precisionCommitments(now);
  const auto& runbook = commitments.at("orbisa").at(0);
  EXPECT_EQ(text::characterCount(runbook.description), 56u);
  EXPECT_EQ(runbook.dueDate, addDays(localDayKey(now), -13));
  EXPECT_EQ(runbook.direction, "i_owe");
  EXPECT_EQ(commitments.at("brightwell").at(0).direction, "they_owe");
  EXPECT_EQ(DayCardSamples::operatorAlias(), DayCardSamples::display("brightwell"));
}

TEST(DayCardSamples, WaitingCommitmentsDatesUnderTheLocalZone) {
  // The same instant is July 17 in the first zone and July 16 in the second, so the shipment is
  // due on July 15 and July 14 in turn.
  for (const char* tz : {"Pacific/Kiritimati", "America/Los_Angeles"}) {
    test::ScopedTimeZone zone(tz);
    const TimePoint now = parseIso("2026-07-16T12:00:00Z").value();
    const auto waiting = DayCardSamples::waitingCommitments(now);
    ASSERT_EQ(waiting.size(), 3u) << tz;
    const auto& shipment = waiting.at("quillmar").at(0);
    EXPECT_EQ(shipment.dueDate, addDays(localDayKey(now), -2)) << tz;
    EXPECT_EQ(shipment.direction, "they_owe") << tz;
    // Six days before now, and the same in both zones because stamps are in UTC.
    EXPECT_EQ(waiting.at("halden-labs").at(0).observedAt, "2026-07-10T12:00:00Z") << tz;
    EXPECT_EQ(DayCardSamples::display("quillmar"), "Quillmar Contabilidad");
    // A space without a display name falls back to its own id.
    EXPECT_EQ(DayCardSamples::display("nobody"), "nobody");
  }
}

}  // namespace
}  // namespace lumo
