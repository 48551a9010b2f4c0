#pragma once
#include <optional>
#include <string>

namespace lumo {

// A captured journal quote cited as the evidence of a commitment: what was on screen,
// in which application and window, and when.
struct JournalCitation {
  std::string quote;  // the captured text of the observation
  std::string app;    // the application's display name
  std::string at;     // start of the observation, ISO-8601 UTC
  std::optional<std::string> space{};
  std::optional<std::string> bundleID{};
  std::optional<std::string> windowTitle{};

  bool operator==(const JournalCitation&) const = default;
};

}  // namespace lumo
