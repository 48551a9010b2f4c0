/*
 * Pins the retry rules to exact values: the status list, the jitter stream and the reading of
 * "Retry-After". The provider's tests expect the same first two waits, so a change to the
 * generator shows up in both places.
 */
#include "kit/model/Backoff.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(Backoff, RetriesOnlyTransientStatuses) {
  for (int status : {408, 429, 500, 502, 503, 529})
    EXPECT_TRUE(Backoff::shouldRetry(status)) << status;
  // 501, 504 and 530 sit next to retried codes, so a rule written as a range would fail here.
  for (int status : {200, 301, 400, 401, 403, 404, 413, 501, 504, 530}) {
    EXPECT_FALSE(Backoff::shouldRetry(status)) << status;
  }
}

TEST(Backoff, DelaysFollowTheSeededJitterStream) {
  const std::vector<double> seeded = Backoff::delays(3, 1.0, 42);
  ASSERT_EQ(seeded.size(), 3u);
  EXPECT_NEAR(seeded[0], 1.00000000246411, 1e-12);
  // The entry for i = 1 is 2^1 plus a jitter of about 0.625.
  EXPECT_NEAR(seeded[1], 2.6251627798119515, 1e-12);
  EXPECT_NEAR(seeded[2], 4.543262100969348, 1e-12);
  EXPECT_EQ(Backoff::delays(3, 1.0, 42), seeded);
  EXPECT_NE(Backoff::delays(3, 1.0, 99), seeded);
  EXPECT_TRUE(Backoff::delays(0, 1.0, 42).empty());
  EXPECT_TRUE(Backoff::delays(-2, 1.0, 42).empty());
  // Seed 0 means the fixed default seed, not a stuck all-zero stream.
  EXPECT_EQ(Backoff::delays(2, 1.0, 0), Backoff::delays(2, 1.0, 0x5851F42D4C957F2DULL));

  // The provider's waits: the last delay of delays(n, 1, n).
  EXPECT_NEAR(Backoff::delays(1, 1.0, 1).back(), 1.00000000005867, 1e-12);
  EXPECT_NEAR(Backoff::delays(2, 1.0, 2).back(), 2.125007751419617, 1e-12);
}

TEST(Backoff, ReadsRetryAfterSecondsButNotDates) {
  struct Case {
    std::string value;
    std::optional<double> seconds;
  };
  // The whole text must be a number, so a space on either side already gives nullopt, while a
  // negative number is valid and becomes a wait of zero.
  const std::vector<Case> cases = {
      {"3", 3.0},
      {"2.5", 2.5},
      {"1e1", 10.0},
      {"+4", 4.0},
      {"120", 30.0},  // a server-directed wait is capped
      {"-5", 0.0},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Backoff::retryAfterSeconds(c.value), c.seconds) << c.value;
}

}  // namespace
}  // namespace lumo
