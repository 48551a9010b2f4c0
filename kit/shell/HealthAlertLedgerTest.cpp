/*
 * Drives the ledger through baselines, breaks and recoveries with hand-set times instead of a real
 * clock, then runs the shared health selftest through a callback. Each ledger call changes what
 * the next one returns, so the steps inside a test can't be reordered or dropped.
 */
#include "kit/shell/HealthAlertLedger.hpp"

#include <gtest/gtest.h>
#include "kit/base/Time.hpp"
#include "kit/shell/HealthSelftest.hpp"

namespace lumo {
namespace {

using std::chrono::seconds;

const TimePoint t0 = *parseInternetDateTime("2026-07-12T12:00:00Z");

HealthItem item(HealthCheckID id, HealthState state) { return {id, state, "t", "d", std::nullopt}; }

std::vector<HealthCheckID> ids(const std::vector<HealthItem>& items) {
  std::vector<HealthCheckID> result;
  for (const auto& i : items) result.push_back(i.id);
  return result;
}

TEST(HealthAlertLedgerTest, OnlyARunningBreakFiresOncePerCooldown) {
  using C = HealthCheckID;
  using S = HealthState;
  HealthAlertLedger ledger(60);
  EXPECT_EQ(ledger.cooldown(), seconds(3600));
  const std::vector<HealthItem> good = {item(C::accessibility, S::ok), item(C::brain, S::ok)};
  const std::vector<HealthItem> bad = {item(C::accessibility, S::broken),
                                       item(C::brain, S::broken)};
  EXPECT_TRUE(ledger.alerts(bad, t0).empty());  // baseline, even broken
  // A recovery fires nothing itself, but it records ok, which is what lets the next break count as
  // new.
  EXPECT_TRUE(ledger.alerts(good, t0 + seconds(60)).empty());
  EXPECT_EQ(ids(ledger.alerts(bad, t0 + seconds(120))),
            (std::vector<C>{C::accessibility, C::brain}));  // both, in input order
  // Still broken since the last call, so this is no new break, whatever the cooldown says.
  EXPECT_TRUE(ledger.alerts(bad, t0 + seconds(180)).empty());
  EXPECT_TRUE(ledger.alerts(good, t0 + seconds(240)).empty());
  EXPECT_TRUE(ledger.alerts(bad, t0 + seconds(300)).empty());  // flap inside the cooldown
  // The result is dropped on purpose: the call is here to record ok. Without it the last step
  // would go from broken to broken and stay silent even with the cooldown over.
  ledger.alerts(good, t0 + seconds(360));
  // Exactly one cooldown after the last card fires; the held-back flap did not restart it.
  EXPECT_EQ(ledger.alerts(bad, t0 + seconds(120 + 3600)).size(), 2u);
}

TEST(HealthAlertLedgerTest, DegradedNeverFiresAndDegradedToBrokenDoes) {
  using C = HealthCheckID;
  using S = HealthState;
  HealthAlertLedger ledger(60);
  ledger.alerts({item(C::journal, S::ok)}, t0);
  EXPECT_TRUE(ledger.alerts({item(C::journal, S::degraded)}, t0 + seconds(60)).empty());
  // The state before need not be ok: any known state other than broken makes this a new break.
  EXPECT_EQ(ledger.alerts({item(C::journal, S::broken)}, t0 + seconds(120)).size(), 1u);
  // A check seen for the first time is only a baseline.
  EXPECT_TRUE(ledger.alerts({item(C::automation, S::broken)}, t0 + seconds(180)).empty());
}

TEST(HealthSelftestTest, AllThirtyNineChecksPassInOrderOnce) {
  std::vector<std::string> failed;
  std::vector<std::string> seen;
  runHealthSelftest([&](const std::string& description, bool passed) {
    seen.push_back(description);
    if (!passed) failed.push_back(description);
  });
  EXPECT_EQ(seen.size(), 39u);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(failed.empty()) << failed.front();
  EXPECT_EQ(seen.front(), "health: evaluates all four checks in fixed order");
  EXPECT_EQ(seen.back(), "health/summary: singular issue reads 'needs'");
}

}  // namespace
}  // namespace lumo
