/*
 * Moves a ManualTimerQueue by hand and reads the order of the work from a string the callbacks
 * append to.
 */
#include "kit/ui-models/TimerQueue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumo {
namespace {

TEST(ManualTimerQueue, RunsDueWorkInOrderAndRefusesBadTimes) {
  ManualTimerQueue q;
  std::string ran;
  q.schedule(2, [&] { ran += "b"; });
  q.schedule(1, [&] { ran += "a"; });
  q.schedule(1, [&] {
    ran += "c";
    q.schedule(0, [&] { ran += "d"; });  // armed while running: due now, runs in this pass
  });
  const auto cancelled = q.schedule(1.5, [&] { ran += "x"; });
  EXPECT_EQ(q.schedule(std::nan(""), [&] { ran += "n"; }), 0u);
  EXPECT_EQ(q.schedule(INFINITY, [&] { ran += "i"; }), 0u);
  EXPECT_EQ(q.schedule(-1, [&] { ran += "m"; }), 0u);
  q.cancel(cancelled);
  q.cancel(999);
  // Runs a and c, both due at 1, as armed, then d, armed by c for the same time; b waits for 2.
  q.advance(1);
  EXPECT_EQ(ran, "acd");
  q.advance(5);
  EXPECT_EQ(ran, "acdb");
  EXPECT_EQ(q.pending(), 0u);
  EXPECT_EQ(q.now(), 6);
}

}  // namespace
}  // namespace lumo
