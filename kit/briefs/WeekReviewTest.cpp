#include "kit/briefs/WeekReview.hpp"

#include <gtest/gtest.h>
#include "kit/briefs/WeekReviewBuilder.hpp"

namespace lumo {
namespace {

TEST(WeekReviewSelftest, EveryCheckPasses) {
  int count = 0;
  runWeekReviewSelftest([&](const std::string& description, bool ok) {
    ++count;
    EXPECT_TRUE(ok) << description;
  });
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace lumo
