#pragma once
#include <set>
#include <string>
#include <string_view>

namespace lumo {

class Defaults;

// The applications, by bundle id, whose windows may be read off the screen. Empty unless
// the operator sets the key, so screen reading is off by default.
struct SightConfig {
  static constexpr std::string_view defaultsKey = "lumo.sight.apps";

  std::set<std::string> enabledBundleIDs;  // compared exactly, case-sensitively

  bool isEnabled(std::string_view bundleID) const {
    return enabledBundleIDs.contains(std::string(bundleID));
  }
  // The key's list of texts; absent, not a list, or a list holding anything but texts
  // enables nothing.
  static SightConfig fromDefaults(const Defaults& defaults);

  bool operator==(const SightConfig&) const = default;
};

}  // namespace lumo
