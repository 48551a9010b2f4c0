/*
 * Checks the fixed times of the health sample and that exactly two checks come out broken, in
 * order.
 */
#include "kit/ui-models/HealthSamples.hpp"

#include <gtest/gtest.h>

#include "kit/base/Time.hpp"

namespace lumo {
namespace {

TEST(HealthSamples, TheSnapshotBreaksAccessibilityAndTheBrainOnly) {
  const HealthSnapshot s = HealthSamples::snapshot();
  EXPECT_EQ(formatIso(s.now), "2026-07-12T12:00:00Z");
  EXPECT_EQ(formatIso(s.launchedAt), "2026-07-12T08:00:00Z");
  ASSERT_TRUE(s.lastJournalWriteAt);
  EXPECT_EQ(formatIso(*s.lastJournalWriteAt), "2026-07-12T11:58:00Z");
  // The snapshot function leaves these two fields alone, so this pins their defaults.
  EXPECT_FALSE(s.lastActivityAt);
  EXPECT_TRUE(s.providers.empty());

  const auto broken = HealthSamples::brokenItems();
  // Guards the indexing below, and fails if the engine starts to break another check.
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0].id, HealthCheckID::accessibility);
  EXPECT_EQ(broken[1].id, HealthCheckID::brain);
  // Each has a fix for its pill.
  for (const auto& item : broken) EXPECT_TRUE(item.fix) << item.title;
}

}  // namespace
}  // namespace lumo
