/*
 * Checks how scanJsonList cuts the bytes of a list into elements and how decodeListByRecord turns
 * those elements into records, mostly on damaged input. The scan tests go through split, which
 * gathers the elements and the torn count into one comparable value; the damage tests build their
 * input with framed and decode the pieces with texts. The cap tests also compare
 * jsonElementParses, a counter shared by the whole process, so they read it before and after the
 * call and use only the difference.
 */
#include "kit/base/JsonList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace lumo {
namespace {

// Holds copies of the elements, not views, so a result outlives the temporary string that was
// scanned.
struct Split {
  std::vector<std::string> elements;
  std::size_t torn = 0;
  bool operator==(const Split&) const = default;
};

// nullopt stands for bytes that are not a list, which is distinct from an empty Split, a list
// without elements.
std::optional<Split> split(std::string_view bytes) {
  Split out;
  // The comma expression yields true after storing the element, so the walk is never stopped
  // early.
  const auto scan =
      scanJsonList(bytes, [&](std::string_view e) { return out.elements.emplace_back(e), true; });
  if (!scan.isList) return std::nullopt;
  EXPECT_EQ(scan.elements, out.elements.size());
  out.torn = scan.torn;
  return out;
}

std::ostream& operator<<(std::ostream& os, const std::optional<Split>& s) {
  if (!s) return os << "not a list";
  os << "torn " << s->torn << ":";
  for (const auto& e : s->elements) os << " <" << e.substr(0, 40) << ">";
  return os;
}

TEST(ScanJsonList, FindsEachRecordWhateverItsBytesHold) {
  using List = std::vector<std::string>;
  struct Case {
    std::string bytes;
    std::optional<Split> split;
  };
  // Strings with a NUL byte are given their length, since a plain literal would end at the NUL.
  // Brackets are counted without matching their kinds: in [{"a":1}{] the last "]" closes the "{",
  // no end is found, and the record that closed first is salvaged with one torn piece. In ["a",
  // "b"c", "d"] the typed quote flips the strings after it, so the last one never ends; text
  // follows "b", so that is not handed out either.
  const std::vector<Case> cases = {
      {"", Split{}},
      {" \n", Split{}},
      {"[]", Split{}},
      {"\xEF\xBB\xBF[ ]\n", Split{}},
      {"[{\"a\":1}, {\"b\":[2,{\"c\":\"]}\"}]}]",
       Split{List{"{\"a\":1}", "{\"b\":[2,{\"c\":\"]}\"}]}"}}},
      // A record's bad bytes stay inside its own bounds.
      {"[{\"a\":\"caf\xE9\"},{}]", Split{List{"{\"a\":\"caf\xE9\"}", "{}"}}},
      {std::string("[{\"a\":\"x\0y\"},{}]", 16),
       Split{List{std::string("{\"a\":\"x\0y\"}", 11), "{}"}}},
      {"[{\"a\":\"\\\"],\"},{\"n\":1" + std::string(10'000, '0') + "}]",
       Split{List{"{\"a\":\"\\\"],\"}", "{\"n\":1" + std::string(10'000, '0') + "}"}}},
      {"[5, true, \"x\"]", Split{List{"5", "true", "\"x\""}}},
      {"[" + std::string(100, '[') + std::string(100, ']') + ",{}]",
       Split{List{std::string(100, '[') + std::string(100, ']'), "{}"}}},
      // Not a list at all.
      {"{\"a\":1}", std::nullopt},
      {"x[{}]", std::nullopt},
      // On one line there is no frame to pick up at: the records before the damage stand.
      {"[{\"a\":\"open]", Split{{}, 1}},
      {"[{\"a\":1}", Split{List{"{\"a\":1}"}, 1}},
      {"[{\"a\":1},{\"b\":", Split{List{"{\"a\":1}"}, 1}},
      {"[{\"a\":1},", Split{List{"{\"a\":1}"}, 1}},
      {"[{\"a\":1}}]", Split{List{"{\"a\":1}"}, 1}},
      {"[{\"a\":1}{]", Split{List{"{\"a\":1}"}, 1}},
      // A separator with nothing after it is a piece, as one with nothing before it.
      {"[{\"a\":1},]", Split{List{"{\"a\":1}"}, 1}},
      {"[,{}]", Split{List{"{}"}, 1}},
      {"[{}] x", Split{List{"{}"}, 1}},
      // A list of texts cut after a whole one keeps it; a quote typed into one costs it.
      {"[\"a\", \"b\"", Split{List{"\"a\"", "\"b\""}, 1}},
      {"[\"a\", \"b\"c\", \"d\"]", Split{List{"\"a\""}, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.bytes), c.split) << c.bytes.substr(0, 60);
}

// The writer's framing: one record per element line at two spaces, as toPrettyJson leaves it.
std::string framed(const std::vector<std::string>& records, std::string_view newline = "\n") {
  // With CRLF the learned frame is still "\n  {", because it starts at the line feed; the carriage
  // return before it is trimmed as space.
  std::string out = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The text is inserted without escaping.
    out += std::string(i == 0 ? "" : ",") + std::string(newline) + "  {" + std::string(newline) +
           "    \"d\": \"" + records[i] + "\"" + std::string(newline) + "  }";
  }
  return out + std::string(newline) + "]";
}

// An element that does not parse, or has no string under "d", becomes "<bad>", so a wrongly
// bounded piece shows up in the comparison instead of vanishing.
std::vector<std::string> texts(const Split& s) {
  std::vector<std::string> out;
  for (const auto& e : s.elements) {
    const auto value = parseJsonElement(e);
    out.push_back(value && value->is_object() && value->contains("d") && (*value)["d"].is_string()
                      ? (*value)["d"].get<std::string>()
                      : "<bad>");
  }
  return out;
}

TEST(ScanJsonList, PicksUpAtTheNextFramedRecordAfterDamageToTheBounds) {
  using List = std::vector<std::string>;
  struct Case {
    std::string name;
    std::function<std::string(std::string_view newline)> bytes;
    List read;  // what each element handed out decodes to
  };
  const auto three = [](std::string_view nl) { return framed({"alpha", "bravo", "charlie"}, nl); };
  // Replaces the first match only. The anchor must occur, since replace throws when find returns
  // npos.
  const auto edit = [](std::string bytes, std::string_view anchor, std::string_view with) {
    bytes.replace(bytes.find(anchor), anchor.size(), with);
    return bytes;
  };
  // In the case with br"a}, {v"o the brace and comma end the second element early. It starts at a
  // frame, so it is handed out and reads "<bad>"; the leftover {v"o" starts off the frame and is
  // not JSON, so it counts as torn and the walk resumes at charlie.
  const std::vector<Case> cases = {
      {"raw quote in the middle record",
       [&](auto nl) { return edit(three(nl), "bravo", "bra\"vo"); },
       {"alpha", "charlie"}},
      {"raw quote in the first record",
       [&](auto nl) { return edit(three(nl), "alpha", "al\"pha"); },
       {"bravo", "charlie"}},
      {"raw quote before a brace and a comma in the text",
       [&](auto nl) { return edit(three(nl), "bravo", "br\"a}, {v\"o"); },
       {"alpha", "<bad>", "charlie"}},
      {"stray closing brace after a record",
       [&](auto nl) {
         // The anchor spans the text and the closing line, which ties the edit to the first
         // record's brace.
         return edit(three(nl), "\"alpha\"" + std::string(nl) + "  }",
                     "\"alpha\"" + std::string(nl) + "  }}");
       },
       {"alpha", "bravo", "charlie"}},
      {"stray opening brace in a record",
       [&](auto nl) { return edit(three(nl), "\"bravo\"", "{\"bravo\""); },
       {"alpha", "charlie"}},
      {"stray closing bracket mid-list",
       [&](auto nl) {
         return edit(three(nl), "\"alpha\"" + std::string(nl) + "  },",
                     "\"alpha\"" + std::string(nl) + "  }],");
       },
       {"alpha", "bravo", "charlie"}},
      {"cut inside the last record",
       [&](auto nl) {
         auto b = three(nl);
         // Keeps "cha", so the cut falls inside an open string and no whole record is left to
         // salvage.
         return b.substr(0, b.find("charlie") + 3);
       },
       {"alpha", "bravo"}},
      {"cut after the last record",
       [&](auto nl) { return three(nl).substr(0, three(nl).size() - 2); },
       {"alpha", "bravo", "charlie"}},
  };
  for (const std::string_view nl : {"\n", "\r\n"}) {
    for (const auto& c : cases) {
      const auto s = split(c.bytes(nl));
      ASSERT_TRUE(s) << c.name;
      const auto read = texts(*s);
      EXPECT_EQ(read, c.read) << c.name << (nl.size() > 1 ? " (CRLF)" : "");
      // The damage is counted, so the file is set aside before a write.
      EXPECT_GE(s->torn + std::count(read.begin(), read.end(), "<bad>"), 1u) << c.name;
    }
  }
  // Undamaged, nothing is torn.
  EXPECT_EQ(split(three("\n"))->torn, 0u);
}

TEST(DecodeListByRecord, ARecordThatDoesNotDecodeCostsItselfAlone) {
  const auto decode = [](const Json& j) {
    if (!j.is_object() || !j.contains("k")) throw std::runtime_error("no k");
    return j["k"].get<int>();
  };
  // The records fail at different stages: the bad UTF-8 before any parse, the control characters,
  // the huge number and the deep nesting in the parse, and the last two shapes by the exception
  // from decode.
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

TEST(DecodeListByRecord, PastTheCapReadsTheNewestAndParsesOnlyThose) {
  std::string bytes = "[";
  for (std::size_t i = 0; i < kMaxListRecords + 5; ++i)
    bytes += "{\"k\":" + std::to_string(i) + "},";
  // Turns the last separator into the closing bracket; left in place before a "]", it would count
  // as a torn piece.
  bytes.back() = ']';
  const std::size_t parsesBefore = jsonElementParses();
  const auto list = decodeListByRecord<int>(bytes, [](const Json& j) { return j["k"].get<int>(); });
  EXPECT_EQ(jsonElementParses() - parsesBefore, kMaxListRecords);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->records.size(), kMaxListRecords);
  // Five records over the cap means skip is 5, so k 0 to 4 are passed over undecoded and the first
  // one read is 5.
  EXPECT_EQ(list->records.front(), 5);
  EXPECT_EQ(list->records.back(), static_cast<int>(kMaxListRecords + 4));
  EXPECT_EQ(list->setAside, 5u);
}

// Issue 91: the cap counts elements, not good records, so a file of many records that do
// not decode costs the cap's worth of parses; counted, never timed.
TEST(DecodeListByRecord, RecordsThatDoNotDecodeCountTowardsTheCap) {
  std::string bytes = "[";
  for (std::size_t i = 0; i < 2 * kMaxListRecords; ++i) bytes += "{\"t\":\"no k\"},";
  bytes += "{\"k\":7}]";
  const std::size_t parsesBefore = jsonElementParses();
  // at throws on the absent key, which is how these records are refused.
  const auto list =
      decodeListByRecord<int>(bytes, [](const Json& j) { return j.at("k").get<int>(); });
  EXPECT_EQ(jsonElementParses() - parsesBefore, kMaxListRecords);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->records, std::vector<int>{7});
  // Of 2 * cap + 1 elements, cap + 1 are skipped; the cap decoded ones hold cap - 1 bad records
  // and the good one, so cap + 1 + cap - 1 are set aside.
  EXPECT_EQ(list->setAside, 2 * kMaxListRecords);
}

}  // namespace
}  // namespace lumo
