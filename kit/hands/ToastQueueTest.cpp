#include "kit/hands/ToastQueue.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The least an activity needs for the toast rules.
struct Activity {
  // The templates refer to succeeded and failed by name, so those enumerators must keep their
  // spelling.
  enum class State { began, succeeded, failed };
  struct Step {
    int current = 0;
    int total = 0;
    bool operator==(const Step&) const = default;
  };
  struct Target {
    std::string id;
    bool operator==(const Target&) const = default;
  };
  // The tests fill these fields by position, as in {"b", "two", State::succeeded}, so id, phrase
  // and state must stay first and in this order.
  std::string id;
  std::string phrase;
  State state = State::began;
  std::optional<Step> step;
  std::optional<std::string> reason;
  std::optional<Target> target;
  bool operator==(const Activity&) const = default;
};

std::vector<std::string> ids(const ToastQueue<Activity>& q) {
  std::vector<std::string> out;
  for (const auto& a : q.visible()) out.push_back(a.id);
  return out;
}

// A limit below one is raised to one; with zero, a new toast would be evicted by its own arrival.
TEST(ToastQueue, AtLeastOneVisible) {
  EXPECT_EQ(ToastQueue<Activity>(0).maxVisible(), 1);
  EXPECT_EQ(ToastQueue<Activity>(-3).maxVisible(), 1);
  EXPECT_TRUE(ToastQueue<Activity>(2).isEmpty());
}

TEST(ToastQueue, NewestFirstEvictingTheOldest) {
  ToastQueue<Activity> q(2);
  EXPECT_TRUE(q.apply({"a", "one"}).empty());
  EXPECT_TRUE(q.apply({"b", "two"}).empty());
  EXPECT_EQ(ids(q), (std::vector<std::string>{"b", "a"}));
  // The third arrival makes the list c, b, a, one over the limit of two, so "a" drops off the
  // back.
  EXPECT_EQ(q.apply({"c", "three"}), std::vector<std::string>{"a"});
  EXPECT_EQ(ids(q), (std::vector<std::string>{"c", "b"}));
  EXPECT_FALSE(q.activity("a"));

  // An update keeps its place; an evicted id comes back as a new arrival.
  EXPECT_TRUE(q.apply({"b", "two", Activity::State::succeeded}).empty());
  EXPECT_EQ(ids(q), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(q.activity("b")->state, Activity::State::succeeded);
  // "b" was updated last but never moved, so the list becomes a, c, b and "b" is the one evicted:
  // age counts from arrival, not from the latest update.
  EXPECT_EQ(q.apply({"a", "one", Activity::State::failed}), std::vector<std::string>{"b"});
  EXPECT_EQ(ids(q), (std::vector<std::string>{"a", "c"}));

  // Removing an unknown id changes nothing.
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
  EXPECT_FALSE(ToastRecede::seconds(Activity::State::began));
  EXPECT_EQ(ToastRecede::seconds(Activity::State::succeeded), 2.5);
  EXPECT_EQ(ToastRecede::seconds(Activity::State::failed), 8.0);
}

TEST(ToastPill, PerState) {
  Activity began{"x", "fixing the sheet"};
  began.step = Activity::Step{2, 5};
  const auto b = ToastPill::from(began);
  EXPECT_EQ(b.state, ToastPill::State::began);
  EXPECT_EQ(b.text, "fixing the sheet (2/5)");
  EXPECT_FALSE(b.toolTip);
  // No time means the pill has no timer while the work is in flight.
  EXPECT_FALSE(b.recedeSeconds());
  EXPECT_FALSE(b.clickable);
  EXPECT_EQ(b.accessibilityLabel, "fixing the sheet (2/5)");

  Activity failed{"x", "fixing the sheet", Activity::State::failed};
  failed.reason = "the sheet is locked";
  failed.target = Activity::Target{"calc"};
  const auto f = ToastPill::from(failed);
  // The reason replaces the phrase as the label, and the phrase moves to the tooltip.
  EXPECT_EQ(f.text, "the sheet is locked");
  EXPECT_EQ(f.toolTip, "fixing the sheet");
  EXPECT_EQ(f.recedeSeconds(), 8.0);
  EXPECT_EQ(f.accessibilityLabel, "fixing the sheet. the sheet is locked. Click to open.");
  // A failure without a reason falls back to the phrase, so the label is not left blank.
  failed.reason.reset();
  EXPECT_EQ(ToastPill::from(failed).text, "fixing the sheet");
  EXPECT_EQ(ToastPill::from(Activity{"x", "done", Activity::State::succeeded}).recedeSeconds(),
            2.5);
}

}  // namespace
}  // namespace lumo
