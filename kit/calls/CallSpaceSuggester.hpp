#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// Which known space a call's own words name: a deterministic count of display-name
// tokens and signals over the transcript, on the device. Tuned for precision: a name
// inside a longer word never counts.
struct CallSpaceSuggester {
  struct Suggestion {
    std::string spaceID;
    std::string display;
    std::int64_t hits = 0;
    bool strong = false;  // a name token, domain, title substring or e-mail address hit
    bool operator==(const Suggestion&) const = default;
  };

  struct Space {
    std::string id;
    std::string display;
  };

  // The candidate with the most hits (ties to the smaller id), or nothing.
  static std::optional<Suggestion> suggest(std::string_view transcript,
                                           const std::vector<Space>& spaces,
                                           const std::vector<SpaceSignals>& spaceSignals);

  // Lower-cased words split at every character that is neither a letter nor a number.
  static std::vector<std::string> words(std::string_view text);
  // Non-overlapping plain occurrences of `phrase` in `text`.
  static std::int64_t occurrences(std::string_view phrase, std::string_view text);
};

}  // namespace lumo
