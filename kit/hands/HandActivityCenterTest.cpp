/*
 * Tests the activity feed for the order of active work, changes made from inside a handler,
 * concurrent use and text conversion, and runs the shared self-check as one test. Most cases emit
 * small events on a local center and compare active, history or call counters with exact values.
 */
#include "kit/hands/HandActivityCenter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lumo {
namespace {

using State = HandActivity::State;

HandActivity event(const std::string& id, State state) {
  return {id, id + " phrase", state, std::nullopt, std::nullopt, std::nullopt, TimePoint{}};
}

TEST(HandActivitySelftest, EveryCheckHolds) {
  int checks = 0;
  runHandActivitySelftest([&](const std::string& description, bool passed) {
    ++checks;
    EXPECT_TRUE(passed) << description;
  });
  // Without this, a self-check that reported no case would pass.
  EXPECT_GT(checks, 0);
}

TEST(HandActivityCenter, ActiveOrdersByNewestEventAndRevivesAfterTerminal) {
  HandActivityCenter center;
  center.emit(event("a", State::began));
  center.emit(event("b", State::began));
  center.emit(event("a", State::began));  // a moved on a step: now the most recent
  EXPECT_EQ(center.active(), (std::vector<std::string>{"b", "a"}));
  center.emit(event("b", State::failed));
  center.emit(event("b", State::began));  // retried: in flight again
  EXPECT_EQ(center.active(), (std::vector<std::string>{"a", "b"}));
}

TEST(HandActivityCenter, HandlersMaySubscribeUnsubscribeAndEmitInsideEmit) {
  HandActivityCenter center;
  int lateCalls = 0;
  int selfCalls = 0;
  // Token has no public default constructor, so an optional holds its place until subscribe
  // returns. The handler captures it by reference and reads it only when an event arrives, after
  // the assignment.
  std::optional<HandActivityCenter::Token> self;
  self = center.subscribe([&](const HandActivity& a) {
    ++selfCalls;
    center.unsubscribe(*self);
    center.subscribe([&](const HandActivity&) { ++lateCalls; });
    // Only "first" emits again; an unconditional emit here would rely on the unsubscribe above to
    // stop the recursion.
    if (a.id == "first") center.emit(event("nested", State::began));
  });
  center.emit(event("first", State::began));
  // The handler ran once for "first"; it had unsubscribed itself before the nested emit,
  // and the handler it added saw only the nested event.
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(lateCalls, 1);
  EXPECT_EQ(center.history().size(), 2u);
  center.emit(event("second", State::began));
  EXPECT_EQ(selfCalls, 1);
  // One late handler exists, added during "first", so "second" raises its count from 1 to 2.
  EXPECT_EQ(lateCalls, 2);
}

TEST(HandActivityCenter, FourThreadsEmittingAndSubscribingLoseNothing) {
  // not soaked: in memory, nothing kept.
  HandActivityCenter center;
  // Atomic because handlers run on whichever thread emits, here four at once.
  std::atomic<int> delivered{0};
  const auto steady = center.subscribe([&](const HandActivity&) { ++delivered; });
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const auto token = center.subscribe([](const HandActivity&) {});
        // Each thread has its own id and alternates states. The last index, 499, is odd, so each
        // id ends on succeeded.
        center.emit(event("w" + std::to_string(t), i % 2 ? State::succeeded : State::began));
        center.unsubscribe(token);
        (void)center.active();
      }
    });
  }
  // Joining first makes the counts final: 4 threads times 500 events is 2000 logged and 2000
  // delivered to the steady subscriber.
  for (auto& thread : threads) thread.join();
  center.unsubscribe(steady);
  EXPECT_EQ(center.history().size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(delivered.load(), kThreads * kEach);
  EXPECT_TRUE(center.active().empty());  // each thread's last event was succeeded
}

TEST(HandActivityCenter, StateAndKindTextsRoundTrip) {
  for (auto s : {State::began, State::succeeded, State::failed})
    EXPECT_EQ(handActivityStateFromString(toString(s)), s);
  // Parsing is case-sensitive, for states and for kinds.
  EXPECT_FALSE(handActivityStateFromString("Began").has_value());
  using Kind = HandActivityTarget::Kind;
  for (auto k : {Kind::space, Kind::catchSheet, Kind::call, Kind::context})
    EXPECT_EQ(handActivityTargetKindFromString(toString(k)), k);
  EXPECT_FALSE(handActivityTargetKindFromString("catchsheet").has_value());
}

}  // namespace
}  // namespace lumo
