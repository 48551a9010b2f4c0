#include "kit/base/JsonList.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

std::optional<std::vector<std::string>> split(std::string_view bytes) {
  std::vector<std::string> elements;
  if (!splitJsonList(bytes, [&](std::string_view e) { return elements.emplace_back(e), true; }))
    return std::nullopt;
  return elements;
}

TEST(SplitJsonList, FindsEachRecordWhateverItsBytesHold) {
  using List = std::vector<std::string>;
  struct Case {
    std::string bytes;
    std::optional<List> elements;
  };
  const std::vector<Case> cases = {
      {"", List{}},
      {" \n", List{}},
      {"[]", List{}},
      {"\xEF\xBB\xBF[ ]\n", List{}},
      {"[{\"a\":1}, {\"b\":[2,{\"c\":\"]}\"}]}]", List{"{\"a\":1}", "{\"b\":[2,{\"c\":\"]}\"}]}"}},
      // A record's bad bytes stay inside its own bounds.
      {"[{\"a\":\"caf\xE9\"},{}]", List{"{\"a\":\"caf\xE9\"}", "{}"}},
      {std::string("[{\"a\":\"x\0y\"},{}]", 16), List{std::string("{\"a\":\"x\0y\"}", 11), "{}"}},
      {"[{\"a\":\"\\\"],\"},{\"n\":1" + std::string(10'000, '0') + "}]",
       List{"{\"a\":\"\\\"],\"}", "{\"n\":1" + std::string(10'000, '0') + "}"}},
      {"[5, true, \"x\"]", List{"5", "true", "\"x\""}},
      {"[" + std::string(100, '[') + std::string(100, ']') + ",{}]",
       List{std::string(100, '[') + std::string(100, ']'), "{}"}},
      // The list's own shape broken: nothing can be trusted.
      {"{\"a\":1}", std::nullopt},
      {"[{\"a\":\"open]", std::nullopt},
      {"[{\"a\":1}", std::nullopt},
      {"[{\"a\":1}}]", std::nullopt},
      {"[{\"a\":1},]", std::nullopt},
      {"[,{}]", std::nullopt},
      {"[{}] x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.bytes), c.elements) << c.bytes.substr(0, 60);
}

TEST(DecodeListByRecord, ARecordThatDoesNotDecodeCostsItselfAlone) {
  const auto decode = [](const Json& j) {
    if (!j.is_object() || !j.contains("k")) throw std::runtime_error("no k");
    return j["k"].get<int>();
  };
  const std::string bad[] = {
      "{\"k\":2,\"t\":\"caf\xE9\"}",
      std::string("{\"k\":2,\"t\":\"x\0y\"}", 17),
      "{\"k\":2,\"t\":\"\x01\"}",
      "{\"k\":2,\"n\":1" + std::string(10'000, '0') + "}",
      "{\"t\":\"no k\"}",
      "[2]",
      std::string(100, '[') + std::string(100, ']'),
  };
  for (const auto& record : bad) {
    const auto list = decodeListByRecord<int>("[{\"k\":1}," + record + ",{\"k\":3}]", decode);
    ASSERT_TRUE(list) << record.substr(0, 40);
    EXPECT_EQ(list->records, (std::vector<int>{1, 3})) << record.substr(0, 40);
    EXPECT_EQ(list->setAside, 1u) << record.substr(0, 40);
  }
}

TEST(DecodeListByRecord, StopsDecodingAtTheRecordCap) {
  std::string bytes = "[";
  for (std::size_t i = 0; i < kMaxListRecords + 5; ++i) bytes += "{\"k\":1},";
  bytes.back() = ']';
  const auto list = decodeListByRecord<int>(bytes, [](const Json& j) { return j["k"].get<int>(); });
  ASSERT_TRUE(list);
  EXPECT_EQ(list->records.size(), kMaxListRecords);
  EXPECT_EQ(list->setAside, 5u);
}

}  // namespace
}  // namespace lumo
