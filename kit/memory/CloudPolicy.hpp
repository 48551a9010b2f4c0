#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// A space's egress policy: what may leave the machine for material of that space.
enum class CloudPolicy { cloudOK, redacted, onDeviceOnly };

// The raw value: "cloud_ok", "redacted" or "on_device_only".
std::string toString(CloudPolicy policy);

// The lenient read of a policy text (a SPACE.md line, a setting): blanks and tabs
// trimmed, lower-cased; absent or empty gives `redacted`, "cloud_ok" and "redacted" give
// their cases, anything else the strictest, `onDeviceOnly`. Never fails.
CloudPolicy parseCloudPolicy(std::optional<std::string_view> text);

// The exact raw value (case and blanks matter); nullopt for anything else.
std::optional<CloudPolicy> cloudPolicyFromRawValue(std::string_view raw);

// JSON form: the raw value. Reading refuses anything but an exact raw value.
void to_json(nlohmann::json& j, CloudPolicy policy);
void from_json(const nlohmann::json& j, CloudPolicy& policy);

// Whether material of the policy may leave the machine (redacted and capped).
inline bool permitsCloudEgress(CloudPolicy policy) { return policy != CloudPolicy::onDeviceOnly; }

// The operator-facing name: "cloud", "cloud (redacted)", "on-device-only".
inline std::string label(CloudPolicy policy) {
  switch (policy) {
    case CloudPolicy::cloudOK:
      return "cloud";
    case CloudPolicy::redacted:
      return "cloud (redacted)";
    case CloudPolicy::onDeviceOnly:
      return "on-device-only";
  }
  return "on-device-only";
}

// "•" for the two cloud policies, "🔒" (a lock) for on-device-only.
inline std::string glyph(CloudPolicy policy) {
  return policy == CloudPolicy::onDeviceOnly ? "\U0001F512" : "\u2022";
}

}  // namespace lumo
