/*
 * Turns a list of observations into the text of an introductory card. The replay makes one pass
 * that groups surfaces by space, then walks the caller's space list so that rows keep its order,
 * and finally adds the unsorted or warming-up row. The sample day card is fixed text apart from
 * its greeting, and the preview functions supply made-up input for the same replay. Nothing is
 * kept between calls.
 */
#include "kit/shell/OnboardingReplay.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "kit/base/SampleLocale.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// What a space's row needs of its surfaces: how many, and its first three distinct apps.
struct Group {
  // Includes surfaces with an empty app name, so it can be above zero while apps is empty.
  std::size_t count = 0;
  std::vector<std::string_view> apps;
};

constexpr std::size_t kAppsShown = 3;

// A null group and an empty one read the same, so the caller can pass null for a space that had no
// surfaces.
std::string describe(const Group* group) {
  if (!group || group->count == 0) return "warming up — nothing captured here yet";
  if (group->count == 1) {
    return "1 surface seen — " +
           (group->apps.empty() ? std::string("warming up") : std::string(group->apps.front()));
  }
  std::string text = std::to_string(group->count) + " surfaces seen — ";
  for (std::size_t i = 0; i < group->apps.size(); ++i) {
    if (i) text += ", ";
    text += group->apps[i];
  }
  return text;
}

}  // namespace

OnboardingReplay OnboardingReplay::replay(const std::vector<Observation>& observations,
                                          const SpaceNames& spaces, std::size_t warmupFloor) {
  // Keys and app names point into `observations`, which outlive the grouping.
  std::unordered_map<std::string_view, Group> groups;
  // The extra slot is for the group of surfaces without a space.
  groups.reserve(spaces.size() + 1);
  for (const Observation& o : observations) {
    // A missing space and an empty one share the empty key, so both end up in the unsorted row.
    Group& group = groups[o.space ? std::string_view(*o.space) : std::string_view()];
    ++group.count;
    const std::string_view app = o.appName;
    // The search covers at most three names. For One, Two, One, Three, Four the list ends as One,
    // Two, Three, while the count still reaches 5.
    if (!app.empty() && group.apps.size() < kAppsShown &&
        std::find(group.apps.begin(), group.apps.end(), app) == group.apps.end()) {
      group.apps.push_back(app);
    }
  }

  OnboardingReplay card;
  for (const auto& [id, display] : spaces) {
    // A listed space with an empty id must not pick up the unsorted group, which has its own row
    // below.
    const auto found = id.empty() ? groups.end() : groups.find(id);
    card.rows.push_back({id, display, describe(found == groups.end() ? nullptr : &found->second)});
  }
  // A group exists only once a surface has been counted into it, so this row never shows 0.
  if (const auto unsorted = groups.find(std::string_view()); unsorted != groups.end()) {
    const std::size_t n = unsorted->second.count;
    card.rows.push_back({"", "Unsorted",
                         std::to_string(n) + (n == 1 ? " surface" : " surfaces") +
                             " not sorted yet — Lumo's still learning your contexts"});
  }
  if (card.rows.empty()) {
    card.rows.push_back(
        {"", "Warming up",
         "warming up — Lumo just started watching. First surfaces will land here shortly."});
  }
  // The comparison is strict and uses all observations, listed or not: with a floor of 10, nine
  // still warm up and ten do not.
  card.title = observations.size() < warmupFloor ? "What Lumo's seen so far — warming up"
                                                 : "What Lumo's seen so far";
  card.section = "Since you turned Lumo on";
  card.footer = "on-device — this is everything Lumo has, and it never leaves this computer";
  return card;
}

OnboardingReplay OnboardingReplay::sampleDay(const std::string& greeting) {
  OnboardingReplay card;
  card.title = greeting + " — Lumo's first read";
  card.section = "Your day — first read";
  card.rows = {
      {"warming up", "Warming up",
       "Lumo has been watching for a few minutes — too early to brief your day"},
      {"warming up", "Warming up", "As you work, real obligations and catches will appear here"},
  };
  card.footer = "one shoulder, every company — nothing slips between them";
  return card;
}

std::string OnboardingReplay::todayString(TimePoint now) { return localDayKey(now); }

OnboardingReplay::SpaceNames OnboardingReplay::previewSpaces() {
  // The ids stay fixed while the display names go through sampleText. No preview surface belongs
  // to "vantry", so its row shows the text for an empty space.
  return {{"vantry", sampleText("Vantry", "فانتري")},
          {"brightline", sampleText("Brightline", "برايتلاين")},
          {"quillmar", sampleText("Quillmar", "كويلمار")}};
}

std::vector<Observation> OnboardingReplay::previewObservations(TimePoint now) {
  const std::string at = formatIso(now);
  const auto surface = [&](const std::string& space, const std::string& app) {
    Observation o;
    o.at = at;
    o.until = at;
    o.space = space;
    // Only the case changes and spaces stay, giving for example "com.preview.visual studio code".
    o.app = "com.preview." + text::toLower(app);
    o.appName = app;
    o.title = app;
    o.n = 1;
    return o;
  };
  return {surface("brightline", "Visual Studio Code"), surface("brightline", "Google Chrome"),
          surface("brightline", "Slack"), surface("quillmar", "Numbers")};
}

}  // namespace lumo
