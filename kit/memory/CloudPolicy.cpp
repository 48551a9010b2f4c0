/*
 * Converts egress policies to and from text, with a lenient read for hand-written settings and an
 * exact one for JSON. The exact read searches the output of toString, so the accepted spellings
 * stay in one place.
 */
#include "kit/memory/CloudPolicy.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

std::string toString(CloudPolicy policy) {
  switch (policy) {
    case CloudPolicy::cloudOK:
      return "cloud_ok";
    case CloudPolicy::redacted:
      return "redacted";
    case CloudPolicy::onDeviceOnly:
      return "on_device_only";
  }
  // Reached only by a value outside the enumeration, which is given the strictest text.
  return "on_device_only";
}

// Trimming and lower-casing come before the comparisons: "  Cloud_OK\t" becomes "cloud_ok". Absent
// and blank text share the empty case.
CloudPolicy parseCloudPolicy(std::optional<std::string_view> text) {
  const std::string value = text::toLower(text::trimBlanks(text.value_or("")));
  if (value.empty()) return CloudPolicy::redacted;
  if (value == "cloud_ok") return CloudPolicy::cloudOK;
  if (value == "redacted") return CloudPolicy::redacted;
  // An unreadable policy is treated as the strictest one.
  return CloudPolicy::onDeviceOnly;
}

std::optional<CloudPolicy> cloudPolicyFromRawValue(std::string_view raw) {
  for (auto policy : {CloudPolicy::cloudOK, CloudPolicy::redacted, CloudPolicy::onDeviceOnly}) {
    if (toString(policy) == raw) return policy;
  }
  return std::nullopt;
}

void to_json(nlohmann::json& j, CloudPolicy policy) { j = toString(policy); }

// Throws before the assignment, so a refused value leaves policy as it was.
void from_json(const nlohmann::json& j, CloudPolicy& policy) {
  if (!j.is_string()) throw Error("cloud policy: not a string");
  auto parsed = cloudPolicyFromRawValue(j.get_ref<const std::string&>());
  if (!parsed) throw Error("cloud policy: unknown value \"" + j.get<std::string>() + "\"");
  policy = *parsed;
}

}  // namespace lumo
