/*
 * Tries the toast rules on a small Activity struct of its own, which ToastQueue accepts because
 * the activity type is its template argument. The tests cover the order and eviction of the queue,
 * the text of a toast and the time until it recedes.
 */
#include "kit/ui-models/ToastQueue.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The least an activity needs for the toast rules.
struct Activity {
  enum class State { began, succeeded, failed };
  struct Step {
    int current = 0;
    int total = 0;
    bool operator==(const Step&) const = default;
  };
  std::string id;
  std::string phrase;
  State state = State::began;
  std::optional<Step> step;
  bool operator==(const Activity&) const = default;
};

// Keeps the order of visible(), so the newest arrival comes first in the lists compared below.
std::vector<std::string> ids(const ToastQueue<Activity>& q) {
  std::vector<std::string> out;
  for (const auto& a : q.visible()) out.push_back(a.id);
  return out;
}

TEST(ToastQueue, AtLeastOneVisible) {
  // Zero and negative limits are raised to 1.
  EXPECT_EQ(ToastQueue<Activity>(0).maxVisible(), 1);
  EXPECT_EQ(ToastQueue<Activity>(-3).maxVisible(), 1);
  EXPECT_TRUE(ToastQueue<Activity>(2).isEmpty());
}

TEST(ToastQueue, NewestFirstEvictingTheOldest) {
  ToastQueue<Activity> q(2);
  EXPECT_TRUE(q.apply({"a", "one"}).empty());
  EXPECT_TRUE(q.apply({"b", "two"}).empty());
  EXPECT_EQ(ids(q), (std::vector<std::string>{"b", "a"}));
  // apply returns the ids it pushed out: with room for two, the third arrival evicts a. An empty
  // result means nothing had to go.
  EXPECT_EQ(q.apply({"c", "three"}), std::vector<std::string>{"a"});
  EXPECT_EQ(ids(q), (std::vector<std::string>{"c", "b"}));
  EXPECT_FALSE(q.activity("a"));

  // An update keeps its place; an evicted id comes back as a new arrival.
  EXPECT_TRUE(q.apply({"b", "two", Activity::State::succeeded}).empty());
  EXPECT_EQ(ids(q), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(q.activity("b")->state, Activity::State::succeeded);
  // b goes although it was updated last: age counts from arrival, not from the latest update.
  EXPECT_EQ(q.apply({"a", "one", Activity::State::failed}), std::vector<std::string>{"b"});
  EXPECT_EQ(ids(q), (std::vector<std::string>{"a", "c"}));

  // Removing an unknown id leaves the queue as it was.
  q.remove("zzz");
  q.remove("a");
  EXPECT_EQ(ids(q), std::vector<std::string>{"c"});
  q.remove("c");
  EXPECT_TRUE(q.isEmpty());
}

TEST(ToastPhrase, StepFollowsThePhrase) {
  EXPECT_EQ(ToastPhrase::rendered(Activity{"x", "fixing"}), "fixing");
  Activity stepped{"x", "executing the runbook…"};
  stepped.step = Activity::Step{2, 5};
  EXPECT_EQ(ToastPhrase::rendered(stepped), "executing the runbook… (2/5)");
}

TEST(ToastRecede, OnlyFinishedPillsRecede) {
  // An activity still under way has no time to recede; a failure stays 8 s against 2.5 for a
  // success.
  EXPECT_FALSE(ToastRecede::seconds(Activity::State::began));
  EXPECT_EQ(ToastRecede::seconds(Activity::State::succeeded), 2.5);
  EXPECT_EQ(ToastRecede::seconds(Activity::State::failed), 8.0);
}

}  // namespace
}  // namespace lumo
