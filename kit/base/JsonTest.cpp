/*
 * Checks the JSON helpers from both sides: what they write, and how they read text that may be
 * broken, absent or of the wrong type. The reading tests share one idea, that bad input comes back
 * as an empty optional, a null value or an error field instead of an exception. The file test runs
 * the writer and reader against a temporary directory, so the text form and the round trip are
 * checked together. The number tests cover values too large for the type that should hold them.
 */
#include "kit/base/Json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

TEST(Json, WritesSortedKeysPrettyAndCompact) {
  // A braced list becomes an object only when its elements are pairs led by a string, so {1,
  // "two"} stays an array. The keys are given out of order to show that the output is sorted.
  const Json value = {{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}, {"mid", {1, "two"}}};
  EXPECT_EQ(toPrettyJson(value),
            "{\n"
            "  \"alpha\": {\n"
            "    \"a\": null,\n"
            "    \"b\": true\n"
            "  },\n"
            "  \"mid\": [\n"
            "    1,\n"
            "    \"two\"\n"
            "  ],\n"
            "  \"zeta\": 1\n"
            "}");
  EXPECT_EQ(toCompactJson(value), R"({"alpha":{"a":null,"b":true},"mid":[1,"two"],"zeta":1})");
  EXPECT_EQ(toCompactJson(Json("caf\u00E9 \U0001F600")), "\"caf\u00E9 \U0001F600\"");
  // A stray byte in a string must not abort the write.
  EXPECT_EQ(toCompactJson(Json(std::string("a\xFF"))), "\"a\uFFFD\"");
}

TEST(Json, ParseNeverThrows) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The refused texts include input with something left over after a complete value, such as "[1]
  // [2]", so stopping at the first value is not enough.
  const std::vector<Case> cases = {
      {R"({"a": [1, 2.5, "x", null, false]})", true},
      {"\"\u00E9\"", true},
      {"  42  ", true},
      {"", false},
      {"{", false},
      {"{\"a\": 1,}", false},
      {"{\"a\": 1} trailing", false},
      {"[1] [2]", false},
      {"{'a': 1}", false},
      {"\"a\xFF\"", false},      // invalid UTF-8 in a string
      {"\"\xC0\x80\"", false},   // overlong
      {"\xEF\xBB\xBF{}", true},  // a byte-order mark is tolerated
      {std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    std::optional<Json> parsed;
    // The message is cut to 40 characters because one case is 100000 brackets long.
    EXPECT_NO_THROW(parsed = parseJson(c.text)) << c.text.substr(0, 40);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text.substr(0, 40);
  }
  EXPECT_EQ(parseJson(R"({"b":1,"a":2})")->dump(), R"({"a":2,"b":1})");
}

TEST(Json, ReadFileTellsMissingFromUndecodable) {
  test::TempDir dir;
  const auto missing = readJsonFile(dir / "absent.json");
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.error);
  EXPECT_TRUE(missing.value.is_null());

  writeFileAtomically(dir / "bad.json", "{\"a\": ");
  const auto bad = readJsonFile(dir / "bad.json");
  EXPECT_FALSE(bad.missing);
  // This has to be an ASSERT, since the next check dereferences the error.
  ASSERT_TRUE(bad.error);
  EXPECT_NE(bad.error->find("bad.json"), std::string::npos) << *bad.error;
  EXPECT_TRUE(bad.value.is_null());
  EXPECT_FALSE(bad.ok());

  // A directory exists but cannot be read as a file, so it counts as an error and not as missing.
  const auto folder = readJsonFile(dir.path());
  EXPECT_FALSE(folder.missing);
  EXPECT_TRUE(folder.error);

  const Json value = {{"b", {1, 2}}, {"a", "\u00E9"}};
  // Nothing here creates "sub", so the write has to make the parent directory itself.
  writeJsonFile(dir / "sub/good.json", value);
  EXPECT_EQ(readFile(dir / "sub/good.json"), toPrettyJson(value));
  const auto good = readJsonFile(dir / "sub/good.json");
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(good.value, value);
}

TEST(Json, OptionalFieldsOmitAndReadLeniently) {
  Json j = Json::object();
  putOptional(j, "title", std::optional<std::string>("Q3 plan"));
  // An empty optional leaves the key out altogether; it does not write null.
  putOptional(j, "path", std::optional<std::string>());
  EXPECT_EQ(toCompactJson(j), R"({"title":"Q3 plan"})");

  const Json record = {{"s", "x"}, {"n", 3}, {"nul", nullptr}, {"wrong", "3"}};
  EXPECT_EQ(getOptional<std::string>(record, "s"), "x");
  EXPECT_EQ(getOptional<int>(record, "n"), 3);
  EXPECT_EQ(getOptional<std::string>(record, "nul"), std::nullopt);
  EXPECT_EQ(getOptional<std::string>(record, "absent"), std::nullopt);
  // The string "3" is not converted to a number: a wrong type reads like an absent field.
  EXPECT_EQ(getOptional<int>(record, "wrong"), std::nullopt);
  EXPECT_EQ(getOptional<int>(Json::array(), "n"), std::nullopt);
  EXPECT_EQ(getOr<int>(record, "wrong", 7), 7);
  EXPECT_EQ(getOr<std::string>(record, "s", "d"), "x");
}

TEST(Json, NumbersPastADoubleReadAsNull) {
  struct Case {
    std::string text, expected;
  };
  // The rewrite works on text and leaves the rest as spelled, spacing included. 1e-999 is too
  // small rather than too large and stays, and 0.5e308 is still below the double limit of about
  // 1.8e308. The escaped quote in "\"1e999" does not end its string, so the digits after it are
  // not a number.
  const std::vector<Case> cases = {
      {R"({"a": 1e999, "b": 2})", R"({"a": null, "b": 2})"},
      {R"([-1E+400, 1e-999, 0.5e308])", R"([null, 1e-999, 0.5e308])"},
      {R"({"s": "1e999", "t": "\"1e999"})", R"({"s": "1e999", "t": "\"1e999"})"},
      {"[" + std::string(400, '9') + "]", "[null]"},
      {"[1.5, 1e3]", "[1.5, 1e3]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overflowingNumbersAsNull(c.text), c.expected) << c.text;
    EXPECT_TRUE(parseJson(overflowingNumbersAsNull(c.text))) << c.text;
  }
}

TEST(Json, IntegerFieldsReadOnlyExactIntegers) {
  const Json record = {{"float", 3.7},  {"whole", 3.0},  {"negative", -1}, {"big", 1e10},
                       {"huge", 1e300}, {"wide", 70000}, {"bool", true},   {"max", UINT64_MAX}};
  EXPECT_EQ(getOptional<int>(record, "float"), std::nullopt);
  EXPECT_EQ(getOptional<int>(record, "whole"), 3);
  // A plain conversion would wrap -1 to a huge unsigned value, so the sign must be refused.
  EXPECT_EQ(getOptional<unsigned>(record, "negative"), std::nullopt);
  EXPECT_EQ(getOptional<int>(record, "negative"), -1);
  // 1e10 is whole but past the int limit of 2147483647; the next check reads the same field into
  // 64 bits.
  EXPECT_EQ(getOptional<int>(record, "big"), std::nullopt);
  EXPECT_EQ(getOptional<std::int64_t>(record, "big"), 10'000'000'000);
  EXPECT_EQ(getOptional<std::int64_t>(record, "huge"), std::nullopt);
  EXPECT_EQ(getOptional<std::int16_t>(record, "wide"), std::nullopt);
  EXPECT_EQ(getOptional<int>(record, "bool"), std::nullopt);
  // UINT64_MAX is about twice the largest signed 64-bit value, so it must not come back as -1.
  EXPECT_EQ(getOptional<std::int64_t>(record, "max"), std::nullopt);
  EXPECT_EQ(getOptional<double>(record, "float"), 3.7);
  EXPECT_EQ(getOr<int>(record, "float", 7), 7);
}

}  // namespace
}  // namespace lumo
