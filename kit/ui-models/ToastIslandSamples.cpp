/*
 * Builds the sample data of the toast and island previews from a preview name. toastSteps matches
 * the whole name and returns the events with their delays; toastStep rebuilds that list with a
 * newer time and hands out one entry, so a delayed event is stamped when it is due. island leaves
 * the reading of its name to IslandPreviewChoice and fills in the signals of the chosen sample.
 * Nothing is kept between calls.
 */
#include "kit/ui-models/ToastIslandSamples.hpp"

#include "kit/base/SampleLocale.hpp"

namespace lumo {

namespace {

// Shared by toast-progress and the start of toast-done, so both open with the same words.
constexpr const char* kPricing = "drafting the pricing sheet in the background…";

HandActivityTarget client() {
  return {HandActivityTarget::Kind::space, "vantry", sampleText("Vantry", "فانتري")};
}

// Leaves step and reason unset; toast-failed adds its reason afterwards.
HandActivity activity(std::string id, std::string phrase, HandActivity::State state,
                      std::optional<HandActivityTarget> target, TimePoint at) {
  HandActivity a;
  a.id = std::move(id);
  a.phrase = std::move(phrase);
  a.state = state;
  a.target = std::move(target);
  a.at = at;
  return a;
}

}  // namespace

std::vector<ToastIslandSamples::ToastStep> ToastIslandSamples::toastSteps(std::string_view name,
                                                                          TimePoint now) {
  using State = HandActivity::State;
  const HandActivityTarget numbers{HandActivityTarget::Kind::catchSheet, "com.apple.Numbers",
                                   "Numbers"};
  if (name == "toast-progress") {
    return {{0, activity("preview-progress", kPricing, State::began, client(), now)}};
  }
  if (name == "toast-done") {
    // Both events carry one id, so in a ToastQueue the second updates the first toast in place
    // instead of adding another.
    return {{0, activity("preview-done", kPricing, State::began, client(), now)},
            {0.3, activity("preview-done", "pricing sheet ready — sent to your shoulder",
                           State::succeeded, client(), now)}};
  }
  if (name == "toast-failed") {
    HandActivity failed =
        activity("preview-failed", "couldn't fix Numbers", State::failed, numbers, now);
    failed.reason = "the sheet changed — Lumo didn't touch Numbers";
    return {{0, activity("preview-failed", "fixing the double-count in Numbers in the background…",
                         State::began, numbers, now)},
            {0.3, failed}};
  }
  if (name == "toast-long") {
    // A phrase longer than the toast's line, about a company of one long word.
    return {
        {0, activity("preview-long",
                     "drafting the reply to the Rechtsschutzversicherungsgesellschaft about "
                     "the signed claim forms and the two March invoices in the background\u2026",
                     State::began, client(), now)}};
  }
  if (name == "toast-stack") {
    // Two different ids here, so the second event is a new arrival 0.15 s after the first.
    return {{0, activity("preview-stack-a",
                         sampleText("drafting the reply to Ana in the background…",
                                    "drafting the reply to منى in the background…"),
                         State::began, client(), now)},
            {0.15, activity("preview-stack-b",
                            sampleText("opening where you left off with Marco in the background…",
                                       "opening where you left off with مروان in the background…"),
                            State::began,
                            HandActivityTarget{HandActivityTarget::Kind::context, "marco",
                                               sampleText("Marco", "مروان")},
                            now)}};
  }
  // The match is exact and case-sensitive: "toast" and "toast-Done" both end here.
  return {};
}

std::optional<HandActivity> ToastIslandSamples::toastStep(std::string_view name, std::size_t index,
                                                          TimePoint now) {
  auto steps = toastSteps(name, now);
  // An index past the end gives nullopt, which also covers a name with no events, whose list is
  // empty.
  if (index >= steps.size()) return std::nullopt;
  return std::move(steps[index].activity);
}

ToastIslandSamples::Island ToastIslandSamples::island(std::string_view name) {
  const IslandPreviewChoice choice = IslandPreviewChoice::from(name);
  // strip and caught start at their defaults; the switch below fills them in.
  Island island{choice.flat ? IslandScreenMetrics::flat27 : IslandScreenMetrics::notched16,
                choice.expanded};
  switch (choice.sample) {
    case IslandPreviewChoice::Sample::alert:
      // The values go in by position: call active, call seconds, call healthy, hand phrase,
      // distilling. 754 s is a call of 12:34.
      island.strip = {true, 754, false, std::nullopt, false};
      island.caught = 0;
      break;
    case IslandPreviewChoice::Sample::working:
      // With no call the seconds are 0 and the health stays true, so the phrase is the only signal
      // set.
      island.strip = {false, 0, true,
                      sampleText("drafting Marco's follow-up…", "drafting the follow-up to مروان…"),
                      false};
      island.caught = 0;
      break;
    case IslandPreviewChoice::Sample::call:
      island.strip = {true, 723, true, std::nullopt, false};
      island.caught = 4;
      break;
  }
  return island;
}

}  // namespace lumo
