/*
 * Holds the sample toasts and islands to their preview names. Two tests walk tables whose rows
 * give the expected events or signals of a name; the one between them compares the wording itself.
 * The time is fixed and passed in, so stamps can be compared exactly.
 */
#include "kit/ui-models/ToastIslandSamples.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(ToastIslandSamples, ToastVariantsEmitTheirEvents) {
  const TimePoint now = parseIso("2026-07-16T09:00:00Z").value();
  using State = HandActivity::State;
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, State>> events;
    std::vector<double> delays;
  };
  // The last two rows are near misses, a bare prefix and a wrong capital, and must give no events
  // at all.
  const std::vector<Case> cases = {
      {"toast-progress", {{"preview-progress", State::began}}, {0}},
      {"toast-done",
       {{"preview-done", State::began}, {"preview-done", State::succeeded}},
       {0, 0.3}},
      {"toast-failed",
       {{"preview-failed", State::began}, {"preview-failed", State::failed}},
       {0, 0.3}},
      {"toast-stack",
       {{"preview-stack-a", State::began}, {"preview-stack-b", State::began}},
       {0, 0.15}},
      {"toast", {}, {}},
      {"toast-Done", {}, {}},
  };
  for (const auto& c : cases) {
    const auto steps = ToastIslandSamples::toastSteps(c.name, now);
    // ASSERT rather than EXPECT, because the loop below indexes the expected events and delays by
    // i and would read past their end if there were more steps. A mismatch ends the whole test, so
    // later rows are not tried.
    ASSERT_EQ(steps.size(), c.events.size()) << c.name;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].activity.id, c.events[i].first) << c.name;
      EXPECT_EQ(steps[i].activity.state, c.events[i].second) << c.name;
      EXPECT_DOUBLE_EQ(steps[i].delaySeconds, c.delays[i]) << c.name;
      // The undelayed list stamps every event with the same time, even those with a delay; the
      // delay is kept apart in delaySeconds.
      EXPECT_EQ(steps[i].activity.at, now) << c.name;
      EXPECT_FALSE(steps[i].activity.step) << c.name;
      EXPECT_TRUE(steps[i].activity.phrase.ends_with(i == 0 ? "…" : "")) << c.name;
    }
  }
}

TEST(ToastIslandSamples, QuotedToastTexts) {
  const TimePoint now = parseIso("2026-07-16T09:00:00Z").value();
  const auto done = ToastIslandSamples::toastSteps("toast-done", now);
  EXPECT_EQ(done[0].activity.phrase, "drafting the pricing sheet in the background…");
  EXPECT_EQ(done[1].activity.phrase, "pricing sheet ready — sent to your shoulder");
  const auto failed = ToastIslandSamples::toastSteps("toast-failed", now);
  EXPECT_EQ(failed[0].activity.phrase, "fixing the double-count in Numbers in the background…");
  EXPECT_EQ(failed[1].activity.phrase, "couldn't fix Numbers");
  EXPECT_EQ(failed[1].activity.reason, "the sheet changed — Lumo didn't touch Numbers");
  // Only the finishing event explains itself; the one that begins has no reason yet.
  EXPECT_FALSE(failed[0].activity.reason);
  EXPECT_EQ(failed[1].activity.target, (HandActivityTarget{HandActivityTarget::Kind::catchSheet,
                                                           "com.apple.Numbers", "Numbers"}));
  const auto stack = ToastIslandSamples::toastSteps("toast-stack", now);
  // The second toast of the stack points at a context, unlike the space used for the first.
  EXPECT_EQ(stack[1].activity.target->kind, HandActivityTarget::Kind::context);
  EXPECT_EQ(stack[1].activity.target->id, "marco");
  // A delayed event carries the time it is built at.
  const TimePoint later = now + std::chrono::milliseconds(300);
  // The list is built again with the later time, so event 1 is stamped 300 ms after the start.
  EXPECT_EQ(ToastIslandSamples::toastStep("toast-done", 1, later)->at, later);
  // toast-done has events 0 and 1, so index 2 is the first one out of range.
  EXPECT_FALSE(ToastIslandSamples::toastStep("toast-done", 2, later));
}

TEST(ToastIslandSamples, IslandSignalsByName) {
  struct Case {
    std::string name;
    bool flat, expanded, callActive;
    std::int64_t seconds;
    bool healthy;
    // Says only whether a phrase is present; its text is checked after the loop.
    bool phrase;
    int caught;
  };
  // "island-alert-working" names two samples and has to come out as the alert: a call at 754 s,
  // unhealthy, with no phrase.
  const std::vector<Case> cases = {
      {"island", false, false, true, 723, true, false, 4},
      {"island-flat-alert-expanded", true, true, true, 754, false, false, 0},
      {"island-alert-working", false, false, true, 754, false, false, 0},
      {"island-working", false, false, false, 0, true, true, 0},
  };
  for (const auto& c : cases) {
    const auto island = ToastIslandSamples::island(c.name);
    EXPECT_EQ(island.screen, c.flat ? IslandScreenMetrics::flat27 : IslandScreenMetrics::notched16)
        << c.name;
    EXPECT_EQ(island.expanded, c.expanded) << c.name;
    EXPECT_EQ(island.strip.callActive, c.callActive) << c.name;
    EXPECT_EQ(island.strip.callSeconds, c.seconds) << c.name;
    EXPECT_EQ(island.strip.callHealthy, c.healthy) << c.name;
    EXPECT_EQ(island.strip.handPhrase.has_value(), c.phrase) << c.name;
    EXPECT_FALSE(island.strip.distilling) << c.name;
    EXPECT_EQ(island.caught, c.caught) << c.name;
  }
  const auto phrase = *ToastIslandSamples::island("island-working").strip.handPhrase;
  // size() counts bytes, not characters: 26 for "drafting Marco's follow-up" and 3 for the
  // ellipsis in UTF-8.
  EXPECT_EQ(phrase.size(), 29u);
  EXPECT_TRUE(phrase.ends_with("…"));
}

}  // namespace
}  // namespace lumo
