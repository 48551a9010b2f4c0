/*
 * Pins the sample week at three levels: the raw tables make() fills, the totals and per-space
 * rollups review() derives from them, and the call rows with their order and weekdays. Each test
 * builds its own sample, so none depends on another.
 */
#include "kit/ui-models/WeekSample.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/ScopedTimeZone.hpp"

namespace lumo {
namespace {

TEST(WeekSample, TablesHoldTheStatedRows) {
  const auto w = WeekSample::make();
  EXPECT_EQ(WeekSample::stamp(7, 9), "2026-07-07T09:00:00Z");
  // ASSERT rather than EXPECT, since the lines below index into the rows.
  ASSERT_EQ(w.insertLog.size(), 7u);
  EXPECT_EQ(w.insertLog[0].at, w.insertLog[3].at);  // two pairs of identical stamps
  EXPECT_EQ(w.insertLog[4].at, w.insertLog[6].at);
  EXPECT_EQ(w.usageEvents.size(), 5u);
  EXPECT_EQ(w.resolutions.size(), 3u);
  EXPECT_EQ(w.promiseRecords.size(), 5u);
  ASSERT_EQ(w.calls.size(), 2u);
  EXPECT_EQ(w.calls[0].durationSeconds(), 97 * 60);
  EXPECT_EQ(w.calls[1].durationSeconds(), 34 * 60);
  EXPECT_EQ(
      w.calls[0].artifact.commitmentsMine.size() + w.calls[0].artifact.commitmentsTheirs.size(),
      6u);
  EXPECT_EQ(w.calls[1].artifact.commitmentsTheirs[0].description, "commitment 0");
  EXPECT_EQ(w.calls[1].artifact.commitmentsTheirs[0].observedAt, w.calls[1].startedAt);
  EXPECT_EQ(w.display("talsen"), "Talsen Energy");
  EXPECT_EQ(w.display("elsewhere"), "elsewhere");
}

TEST(WeekSample, ReviewCountsEveryKindOfReceipt) {
  const auto review = WeekSample::make().review();
  EXPECT_EQ(review.since, WeekSample::since);
  EXPECT_EQ(review.until, WeekSample::until);
  EXPECT_GT(review.callsCaptured, 0);
  // Sums both directions over both calls: 4 + 2 and 2 + 1.
  EXPECT_EQ(review.callCommitments, 9);
  EXPECT_GT(review.surfacedForgotten, 0);
  EXPECT_GE(review.draftsInserted, 7);  // all seven insert rows, duplicates included
  EXPECT_GT(review.promisesCaught, 0);
  EXPECT_GT(review.promisesKept, 0);
  EXPECT_GT(review.commitmentsCleared, 0);
  EXPECT_GT(review.catchesFixed, 0);
  const auto rollup = [&review](const std::string& space) {
    for (const auto& s : review.spaces)
      if (s.space == space) return s;
    // An absent space fails the test but still returns an empty rollup, so the later checks run.
    ADD_FAILURE() << space;
    return WeekReview::SpaceRollup{};
  };
  const auto brightwell = rollup("brightwell");
  EXPECT_EQ(brightwell.receipts(), brightwell.draftsInserted + brightwell.commitmentsCleared);
  const auto quillmar = rollup("quillmar");
  // Quillmar appears only in a call, and this equality would break if that call's six commitments
  // were counted as receipts too.
  EXPECT_EQ(quillmar.receipts(), quillmar.callsCaptured);
  EXPECT_EQ(quillmar.display, "Quillmar");
}

TEST(WeekSample, CallRowsListTheLaterCallFirstWithLocalWeekdays) {
  struct Case {
    const char* zone;
    const char* weekday;  // of the Norvale call, 2026-07-10 16:00 UTC
  };
  // At UTC+14 Kiritimati has already reached Saturday 06:00, while Los Angeles is at Friday 09:00.
  for (const auto& c : {Case{"UTC", "Fri"}, Case{"Pacific/Kiritimati", "Sat"},
                        Case{"America/Los_Angeles", "Fri"}}) {
    // Must be set before callReceipts(), which is called without a zone and so uses the process's.
    test::ScopedTimeZone zone(c.zone);
    const auto rows = WeekSample::make().callReceipts();
    ASSERT_EQ(rows.size(), 2u) << c.zone;
    EXPECT_EQ(rows[0].display, "Norvale") << c.zone;
    EXPECT_EQ(rows[0].commitments, 3) << c.zone;
    EXPECT_EQ(rows[1].commitments, 6) << c.zone;
    // rfind from position 0 can match only at the start, so the text must begin with the weekday.
    EXPECT_EQ(rows[0].text.rfind(c.weekday, 0), 0u) << c.zone << ": " << rows[0].text;
    EXPECT_NE(rows[1].text.find("97m"), std::string::npos) << rows[1].text;
  }
}

}  // namespace
}  // namespace lumo
