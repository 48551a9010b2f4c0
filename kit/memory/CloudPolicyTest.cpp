/*
 * Sets the lenient read of a policy against the exact one: the first must map any text to some
 * policy, the second must refuse whatever is not a raw value.
 */
#include "kit/memory/CloudPolicy.hpp"

#include <gtest/gtest.h>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"

namespace lumo {
namespace {

TEST(CloudPolicy, ParsesLenientlyAndFailsClosed) {
  struct Case {
    std::optional<std::string> text;
    CloudPolicy policy;
  };
  // Near misses matter most here. "cloud" and "on-device-only" are display names, not raw values,
  // and "cloud_okay" only begins like one; they must all end up strict. Absent or blank text is
  // not an error and gives redacted.
  const std::vector<Case> cases = {
      {"  Cloud_OK\t", CloudPolicy::cloudOK},
      {"\u00A0cloud_ok\u2003", CloudPolicy::cloudOK},  // any space separator is a blank
      {std::nullopt, CloudPolicy::redacted},
      {"", CloudPolicy::redacted},
      {"   ", CloudPolicy::redacted},
      {"REDACTED", CloudPolicy::redacted},
      {"on_device_only", CloudPolicy::onDeviceOnly},
      {"not-a-real-policy", CloudPolicy::onDeviceOnly},
      {"cloud_okay", CloudPolicy::onDeviceOnly},
      {"on-device-only", CloudPolicy::onDeviceOnly},
      {"cloud", CloudPolicy::onDeviceOnly},
      {"cloud_ok\n", CloudPolicy::onDeviceOnly},  // line breaks are not blanks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCloudPolicy(c.text), c.policy) << c.text.value_or("<absent>");
  }
}

TEST(CloudPolicy, RawValuesAreExact) {
  // Sends each policy through text and through JSON and expects it back, so a spelling changed on
  // one side only would fail.
  for (auto policy : {CloudPolicy::cloudOK, CloudPolicy::redacted, CloudPolicy::onDeviceOnly}) {
    EXPECT_EQ(cloudPolicyFromRawValue(toString(policy)), policy);
    EXPECT_EQ(Json(policy).get<CloudPolicy>(), policy);
  }
  EXPECT_EQ(toString(CloudPolicy::onDeviceOnly), "on_device_only");
  EXPECT_FALSE(cloudPolicyFromRawValue("Cloud_OK"));
  EXPECT_FALSE(cloudPolicyFromRawValue(" redacted"));
  EXPECT_THROW(Json("sealed").get<CloudPolicy>(), Error);
}

}  // namespace
}  // namespace lumo
