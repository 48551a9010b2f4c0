/*
 * Table-driven checks of a call's length in seconds and of the short label made from such a
 * length.
 */
#include "kit/calls/CallRecord.hpp"

#include "kit/calls/CallHistoryModel.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CallRecord, DurationReadsOnlyInternetDateTimes) {
  struct Case {
    std::string start, end;
    std::int64_t seconds;
  };
  // 13:00:05 minus 12:56:04 is 4 minutes 1 second, or 241. The second row gives the same, since
  // 15:00:05 at +02:00 is 13:00:05Z.
  const std::vector<Case> cases = {
      {"2026-07-10T12:56:04Z", "2026-07-10T13:00:05Z", 241},
      {"2026-07-10T12:56:04Z", "2026-07-10T15:00:05+02:00", 241},
      {"2026-07-10T12:56:04.500Z", "2026-07-10T13:00:05Z", 0},  // fractions do not parse
      {"2026-07-10T12:56:04Z", "soon", 0},
      {"2026-07-10T13:00:05Z", "2026-07-10T12:56:04Z", 0},  // ends before it starts
      {"", "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ((CallRecord{c.start, c.end, {}}.durationSeconds()), c.seconds)
        << c.start << " → " << c.end;
}

TEST(CallHistoryModel, DurationLabels) {
  // Labels round down and hours do not roll into days: 90061 seconds is 25 hours, 1 minute and 1
  // second, so "25h 1m".
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {-5, "<1m"},   {0, "<1m"},      {59, "<1m"},      {60, "1m"},       {240, "4m"},
      {3599, "59m"}, {3600, "1h 0m"}, {4320, "1h 12m"}, {90061, "25h 1m"}};
  for (const auto& [seconds, label] : cases)
    EXPECT_EQ(CallHistoryModel::durationLabel(seconds), label) << seconds;
}

}  // namespace
}  // namespace lumo
