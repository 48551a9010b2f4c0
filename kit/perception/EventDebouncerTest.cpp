#include "kit/perception/EventDebouncer.hpp"

#include <gtest/gtest.h>
#include <algorithm>

namespace lumo {
namespace {

using K = CaptureEvent::Kind;

TEST(EventDebouncer, CollapsesBurstsPerKey) {
  struct Case {
    std::string name;
    double quietWindow;
    std::vector<CaptureEvent> input;
    std::vector<CaptureEvent> expected;
  };
  std::vector<CaptureEvent> typing;
  for (int i = 0; i < 10; ++i) typing.push_back({K::value, "t", i / 10.0});
  const std::vector<Case> cases = {
      {"burst keeps its earliest event",
       0.3,
       {{K::focus, "w1", 0.0}, {K::value, "w1", 0.05}, {K::value, "w1", 0.1}},
       {{K::focus, "w1", 0.0}}},
      {"another key in the burst fires",
       0.3,
       {{K::focus, "w1", 0.0},
        {K::value, "w1", 0.05},
        {K::value, "w1", 0.1},
        {K::window, "w2", 0.12}},
       {{K::focus, "w1", 0.0}, {K::window, "w2", 0.12}}},
      {"re-entry after the quiet window",
       0.3,
       {{K::focus, "w1", 0.0}, {K::focus, "w1", 1.0}},
       {{K::focus, "w1", 0.0}, {K::focus, "w1", 1.0}}},
      {"the window slides with dropped events", 0.3, typing, {typing.front()}},
      // 0.25 and 0.5 are exact in binary, so the boundary is tested without rounding.
      {"exactly the quiet window apart fires twice",
       0.25,
       {{K::value, "k", 0.25}, {K::value, "k", 0.5}},
       {{K::value, "k", 0.25}, {K::value, "k", 0.5}}},
      {"just under the quiet window fires once",
       0.3,
       {{K::value, "k", 0.0}, {K::value, "k", 0.29}},
       {{K::value, "k", 0.0}}},
      {"a zero window emits everything, even at one instant",
       0,
       {{K::focus, "k", 1.0}, {K::value, "k", 1.0}},
       {{K::focus, "k", 1.0}, {K::value, "k", 1.0}}},
      {"equal times keep input order",
       0.3,
       {{K::window, "k", 2.0}, {K::focus, "k", 2.0}},
       {{K::window, "k", 2.0}}},
      {"empty", 0.3, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EventDebouncer{c.quietWindow}.coalesce(c.input), c.expected) << c.name;
  }
}

TEST(EventDebouncer, OrderOfInputDoesNotMatter) {
  const std::vector<CaptureEvent> ordered = {{K::focus, "a", 0.0},  {K::value, "b", 0.1},
                                             {K::value, "a", 0.2},  {K::value, "a", 0.4},
                                             {K::window, "b", 0.9}, {K::value, "a", 5.0}};
  auto reversed = ordered;
  std::reverse(reversed.begin(), reversed.end());
  const EventDebouncer debouncer{0.3};
  EXPECT_EQ(debouncer.coalesce(reversed), debouncer.coalesce(ordered));
  EXPECT_EQ(debouncer.coalesce(ordered),
            (std::vector<CaptureEvent>{ordered[0], ordered[1], ordered[4], ordered[5]}));
}

TEST(EventDebouncer, ThreePlacesCapturedThreeTimesGiveOneEventEach) {
  std::vector<CaptureEvent> events;
  for (int place = 0; place < 3; ++place) {
    for (int i = 0; i < 3; ++i) {
      events.push_back(
          {i == 0 ? K::focus : K::value, "place" + std::to_string(place), place * 10 + i * 0.05});
    }
  }
  const auto kept = EventDebouncer{0.3}.coalesce(events);
  ASSERT_EQ(kept.size(), 3u);
  for (int place = 0; place < 3; ++place) EXPECT_EQ(kept[place], events[place * 3]);
}

TEST(EventDebouncer, LargeBurstsStayOnePerKey) {
  // Typing for minutes: one key, 10,000 events 1 ms apart, shuffled by arrival.
  std::vector<CaptureEvent> burst;
  for (int i = 9999; i >= 0; --i) burst.push_back({K::value, "pid:412|Inbox", i * 0.001});
  EXPECT_EQ(EventDebouncer{0.3}.coalesce(burst),
            (std::vector<CaptureEvent>{{K::value, "pid:412|Inbox", 0.0}}));

  // 10,000 distinct keys at one instant: every one survives, in input order.
  std::vector<CaptureEvent> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back({K::focus, "pid:" + std::to_string(i), 3.0});
  EXPECT_EQ(EventDebouncer{0.3}.coalesce(keys), keys);
}

TEST(CaptureEventKind, ReadsOnlyItsOwnRawValues) {
  for (auto kind : {K::focus, K::value, K::window, K::sanity}) {
    EXPECT_EQ(parseCaptureEventKind(toString(kind)), kind) << toString(kind);
  }
  for (std::string raw : {"", "Focus", "focus ", "AXValueChanged"}) {
    EXPECT_EQ(parseCaptureEventKind(raw), std::nullopt) << raw;
  }
}

}  // namespace
}  // namespace lumo
