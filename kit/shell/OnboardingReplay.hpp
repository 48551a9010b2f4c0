#pragma once
// The two cards that introduce a new operator to what Lumo sees, as plain values: the
// replay of today's surfaces per space ("What has Lumo seen so far?") and the sample day
// card shown after a granted ceremony. The app turns them into cards; the counting lives
// here so it is tested without a display.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

struct OnboardingReplay {
  struct Row {
    std::string space;    // space id; empty for the unsorted and warming-up rows
    std::string company;  // what the row is headed with
    std::string description;
    bool operator==(const Row&) const = default;
  };

  std::string title;
  std::string section;  // the one information section's label
  std::vector<Row> rows;
  std::string footer;

  // (id, display) of the spaces to list, in order.
  using SpaceNames = std::vector<std::pair<std::string, std::string>>;

  // One row per listed space, then one for surfaces without a space, or a single
  // warming-up row when neither gave one. Surfaces of spaces not listed appear in no row
  // but count towards the title's warm-up threshold.
  static OnboardingReplay replay(const std::vector<Observation>& observations,
                                 const SpaceNames& spaces, std::size_t warmupFloor);
  static OnboardingReplay sampleDay(const std::string& greeting);
  // Today's day key in the local time zone.
  static std::string todayString(TimePoint now);

  // The fixed sample of the replay preview: three spaces, four surfaces at `now`.
  static SpaceNames previewSpaces();
  static std::vector<Observation> previewObservations(TimePoint now);

  static constexpr std::size_t warmupFloorDefault = 10;

  bool operator==(const OnboardingReplay&) const = default;
};

}  // namespace lumo
