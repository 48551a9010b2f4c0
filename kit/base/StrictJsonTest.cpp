/*
 * Checks the strict reads against one shared record of sample values. The throwing reads are
 * compared by exact message, the optional ones by whether they give nothing, a value or a refusal,
 * and the non-throwing ones by their empty result. Several number cases sit at the edge of the
 * signed 64-bit range or at 3.0, where a lenient read would quietly convert.
 */
#include "kit/base/StrictJson.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// The parser keeps 9223372036854775808, one past INT64_MAX, as an unsigned integer, so it passes
// the whole-number check and only the range comparison refuses it. 3.0 is stored as floating point
// because of how it is written, though its value is whole.
const Json kRecord = Json::parse(R"({
  "text": "a", "whole": 3, "big": 9223372036854775807, "tooBig": 9223372036854775808,
  "negative": -4, "float": 3.0, "half": 1.5, "flag": true, "null": null,
  "list": ["x", "y"], "mixed": ["x", 1]
})");

TEST(StrictJson, RequiredFieldsHoldTheirExactType) {
  struct Case {
    std::string name;
    std::function<void()> read;
    std::optional<std::string> error;  // nullopt: reads
  };
  const std::vector<Case> cases = {
      {"text", [] { EXPECT_EQ(strict::requiredString(kRecord, "text"), "a"); }, std::nullopt},
      {"a number for text", [] { strict::requiredString(kRecord, "whole"); },
       "\"whole\" is not text"},
      {"null for text", [] { strict::requiredString(kRecord, "null"); }, "missing \"null\""},
      {"missing", [] { strict::requiredString(kRecord, "absent"); }, "missing \"absent\""},
      {"not an object", [] { strict::requiredString(Json::array(), "text"); }, "not an object"},
      {"whole number", [] { EXPECT_EQ(strict::requiredInt(kRecord, "whole"), 3); }, std::nullopt},
      {"the largest", [] { EXPECT_EQ(strict::requiredInt(kRecord, "big"), INT64_MAX); },
       std::nullopt},
      {"past the range", [] { strict::requiredInt(kRecord, "tooBig"); },
       "\"tooBig\" is out of range"},
      {"3.0 is no whole number", [] { strict::requiredInt(kRecord, "float"); },
       "\"float\" is not a whole number"},
      {"true is no number", [] { strict::requiredDouble(kRecord, "flag"); },
       "\"flag\" is not a number"},
      {"a list of text", [] { EXPECT_EQ(strict::requiredStringList(kRecord, "list").size(), 2u); },
       std::nullopt},
      {"a list holding a number", [] { strict::requiredStringList(kRecord, "mixed"); },
       "\"mixed\" holds a non-text element"},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      // Reached only when the read returned, so a case that names an error but did not throw fails
      // here. One that expects success but throws fails in the handler, where nullopt never equals
      // a message.
      EXPECT_FALSE(c.error) << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(std::optional<std::string>(e.what()), c.error) << c.name;
    }
  }
}

TEST(StrictJson, OptionalFieldsAreAbsentWhenMissingOrNullAndRefuseOtherTypes) {
  EXPECT_EQ(strict::optionalString(kRecord, "absent"), std::nullopt);
  EXPECT_EQ(strict::optionalString(kRecord, "null"), std::nullopt);
  EXPECT_EQ(strict::optionalString(kRecord, "text"), "a");
  EXPECT_THROW(strict::optionalString(kRecord, "flag"), Error);
  EXPECT_EQ(strict::optionalDouble(kRecord, "half"), 1.5);
  EXPECT_THROW(strict::optionalDouble(kRecord, "text"), Error);

  // Starts with a value so that reading a null member must be seen to clear it, not just leave it
  // alone.
  std::optional<std::string> text = "stale";
  EXPECT_TRUE(strict::optionalField(kRecord, "null", text));
  EXPECT_EQ(text, std::nullopt);
  EXPECT_FALSE(strict::optionalField(kRecord, "whole", text));
  std::optional<std::int64_t> number;
  EXPECT_TRUE(strict::optionalField(kRecord, "negative", number));
  EXPECT_EQ(number, -4);
  for (const char* key : {"float", "half", "tooBig", "text"}) {
    EXPECT_FALSE(strict::optionalField(kRecord, key, number)) << key;
  }
}

TEST(StrictJson, NonThrowingReadsSayNothingForAnythingElse) {
  EXPECT_EQ(strict::wholeNumberField(kRecord, "whole"), 3);
  EXPECT_EQ(strict::wholeNumberField(kRecord, "big"), INT64_MAX);
  for (const char* key : {"tooBig", "float", "half", "flag", "null", "text", "absent"}) {
    EXPECT_EQ(strict::wholeNumberField(kRecord, key), std::nullopt) << key;
  }
  // A list is not an object, so the read gives up before looking for the key.
  EXPECT_EQ(strict::wholeNumberField(Json::array({1}), "whole"), std::nullopt);
  ASSERT_NE(strict::textField(kRecord, "text"), nullptr);
  EXPECT_EQ(*strict::textField(kRecord, "text"), "a");
  EXPECT_EQ(strict::textField(kRecord, "whole"), nullptr);
  EXPECT_EQ(strict::textField(Json("text"), "text"), nullptr);
}

}  // namespace
}  // namespace lumo
