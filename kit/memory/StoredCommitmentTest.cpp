/*
 * Checks how commitment records are read from JSON, written to it and built from extracted
 * commitments and window titles. Single records go through from_json, while whole lists go through
 * the streaming decoder, whose results are compared with those of the slower document reader on
 * the same bytes. Expected values are mostly complete records compared with ==, so a field that
 * changes unasked also fails. Two tests change environment variables of the process, TZ and HOME,
 * and put them back afterwards.
 */
#include "kit/memory/StoredCommitment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Regex.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/CommitmentFile.hpp"

namespace lumo {
namespace {

// Reads through a parsed document and from_json, so the cases built on it do not exercise the
// streaming decoder.
StoredCommitment decode(const std::string& text) {
  return Json::parse(text).get<StoredCommitment>();
}

TEST(StoredCommitmentJson, DecodesLenientlyFieldByField) {
  struct Case {
    std::string name, json;
    StoredCommitment expected;
  };
  // Filled by position: description, direction, due date, source file. The remaining optionals
  // stay absent.
  StoredCommitment base{"send quote", "i_owe", std::nullopt, "journal:2026-07-15"};
  // Copies the base record and applies one change, so each case states only how it differs from
  // the base.
  auto with = [&](auto change) {
    auto c = base;
    change(c);
    return c;
  };
  const std::vector<Case> cases = {
      {"three keys",
       R"({"description":"send quote","direction":"i_owe","sourceFile":"journal:2026-07-15"})",
       base},
      {"no direction", R"({"description":"send quote","sourceFile":"journal:2026-07-15"})",
       with([](auto& c) { c.direction = "they_owe"; })},
      {"numeric direction",
       R"({"description":"send quote","direction":3,"sourceFile":"journal:2026-07-15"})",
       with([](auto& c) { c.direction = "they_owe"; })},
      {"no description", R"({"direction":"i_owe","sourceFile":"journal:2026-07-15"})",
       with([](auto& c) { c.description = ""; })},
      {"unknown source keeps the rest",
       R"({"description":"send quote","direction":"i_owe","sourceFile":"journal:2026-07-15",
           "source":"email","dueDate":"2026-08-01","triaged":false})",
       with([](auto& c) {
         // The source stays absent, since "email" is not a known word, yet the due date and the
         // false flag that follow it are still read.
         c.dueDate = "2026-08-01";
         c.triaged = false;
       })},
      {"call source",
       R"({"description":"send quote","direction":"i_owe","sourceFile":"journal:2026-07-15","source":"call"})",
       with([](auto& c) { c.source = FactSource::call; })},
      {"mistyped optionals read absent",
       R"({"description":"send quote","direction":"i_owe","sourceFile":"journal:2026-07-15",
           "confidence":"high","dueDate":5,"triaged":"yes","originSegmentIndex":1.5,
           "observedAt":null,"extra":true})",
       base},
      {"bad last context only drops the context",
       R"({"description":"send quote","direction":"i_owe","sourceFile":"journal:2026-07-15",
           "lastContext":{"bundleID":7,"appName":"Mail"},"confidence":0.5})",
       with([](auto& c) { c.confidence = 0.5; })},
      {"empty last context is present",
       R"({"description":"send quote","direction":"i_owe","sourceFile":"journal:2026-07-15","lastContext":{}})",
       with([](auto& c) { c.lastContext = LastContext{}; })},
      {"whole record",
       R"({"description":"send quote","direction":"i_owe","sourceFile":"journal:2026-07-15",
           "source":"perception","confidence":1,"observedAt":"2026-07-15T16:41:58Z",
           "originCallFile":"call-1.json","originSegmentIndex":4,"triaged":true,
           "lastContext":{"appName":"Mail","docPath":"/tmp/a.txt","windowTitle":null}})",
       with([](auto& c) {
         // The confidence is written as the integer 1 and must read as 1.0. The null window title
         // reads as absent and, unlike a number there, does not cost the context.
         c.source = FactSource::perception;
         c.confidence = 1.0;
         c.observedAt = "2026-07-15T16:41:58Z";
         c.originCallFile = "call-1.json";
         c.originSegmentIndex = 4;
         c.triaged = true;
         c.lastContext = LastContext{std::nullopt, "Mail", "/tmp/a.txt", std::nullopt};
       })},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.json), c.expected) << c.name;
  // An array in place of a record is refused outright; leniency starts only once there is an
  // object.
  EXPECT_THROW(decode("[1]"), Error);
}

TEST(StoredCommitmentJson, EncodesOnlyPresentFieldsAndRoundTrips) {
  StoredCommitment minimal{"x", "they_owe", std::nullopt, "f"};
  // Compares documents rather than text, so key order and spacing play no part, while an absent
  // field written as null would fail.
  EXPECT_EQ(Json(minimal),
            Json::parse(R"({"description":"x","direction":"they_owe","sourceFile":"f"})"));

  // Absent, false and true are three different states and must each survive the round trip.
  for (std::optional<bool> triaged :
       {std::optional<bool>{}, std::optional<bool>{false}, std::optional<bool>{true}}) {
    auto c = minimal;
    c.triaged = triaged;
    // A context that is present but empty has to be written as {} and come back present, not
    // absent.
    c.lastContext = LastContext{};
    Json j = c;
    EXPECT_EQ(j.contains("triaged"), triaged.has_value());
    EXPECT_EQ(j["lastContext"], Json::object());
    EXPECT_EQ(j.get<StoredCommitment>(), c);
  }

  // Infinity is tried on the single-record encoder and NaN on the list encoder, which shows that
  // the error also passes out of encodeCommitmentList.
  auto infinite = minimal;
  infinite.confidence = std::numeric_limits<double>::infinity();
  EXPECT_THROW((void)Json(infinite), Error);
  infinite.confidence = std::nan("");
  EXPECT_THROW(encodeCommitmentList({infinite}), Error);
}

TEST(StoredCommitmentList, EncodesSortedPrettyBytesWithEscapedSlashes) {
  StoredCommitment c{"café réunion", "i_owe", "2026-07-03", "journal:2026-07-01"};
  c.lastContext = LastContext{"com.apple.mail", "Mail", "/Users/ana/q.pdf", std::nullopt};
  c.confidence = 0.75;
  const std::string bytes = encodeCommitmentList({c});
  // Encoding the same list twice has to give identical bytes.
  EXPECT_EQ(bytes, encodeCommitmentList({c}));
  EXPECT_NE(bytes.find(R"("docPath": "\/Users\/ana\/q.pdf")"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("café réunion"), std::string::npos) << bytes;
  // The keys in the order they must appear in the text. The context's own keys are sorted inside
  // it, so they come between "lastContext" and "sourceFile".
  std::vector<std::string> keys = {"\"confidence\"", "\"description\"", "\"direction\"",
                                   "\"dueDate\"",    "\"lastContext\"", "\"appName\"",
                                   "\"bundleID\"",   "\"docPath\"",     "\"sourceFile\""};
  std::size_t at = 0;
  for (const auto& key : keys) {
    // Each search starts where the last key was found, so a key that appears only earlier in the
    // text is reported as out of order.
    auto found = bytes.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " out of order in " << bytes;
    at = found;
  }
  // Reading back also proves that the escaped slashes return as plain ones.
  auto back = decodeCommitmentList(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::vector<StoredCommitment>{c});
  // An empty list is exactly these two characters, with no line break between them.
  EXPECT_EQ(encodeCommitmentList({}), "[]");
}

TEST(StoredCommitmentList, DecodesOnlyArraysOfObjects) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> count;  // nullopt: does not decode
  };
  const std::vector<Case> cases = {
      {"[]", 0},
      {"", 0},
      {"  \n", 0},
      {"\xEF\xBB\xBF[{\"description\":\"a\"}]", 1},
      {"[{\"description\":\"a\"},{\"direction\":\"i_owe\"}]", 2},
      {"{\"description\":\"a\"}", std::nullopt},
      {"[{\"description\":\"a\"}, 3]", std::nullopt},
      {"[{\"description\":\"a\"", std::nullopt},
      {"not json at all", std::nullopt},
      {"[{\"description\":\"\xFF\"}]", std::nullopt},
  };
  for (const auto& c : cases) {
    // This reader takes all or nothing: a stray 3 after a good record, or a byte that is not
    // UTF-8, refuses the list. Blank bytes and a leading byte-order mark are accepted.
    auto decoded = decodeCommitmentList(c.bytes);
    ASSERT_EQ(decoded.has_value(), c.count.has_value()) << c.bytes;
    if (decoded) {
      EXPECT_EQ(decoded->size(), *c.count) << c.bytes;
    }
  }
}

// The list decoder reads records without a document; whatever the bytes, it must give what
// the document and from_json of each element give: the lenient fields, the last of
// repeated keys (a mistyped last one resets its field), nested values skipped, the last
// context's own rules, and the same refusals.
TEST(StoredCommitmentList, DecodesAsTheDocumentDoes) {
  // No expected values are written here; the two readers only have to agree, on refusals as well.
  // The bracket runs test nesting: 62 arrays inside the list and the record make 64 open levels,
  // and 63 make 65. Brackets inside a string must count for nothing.
  std::vector<std::string> cases = {
      "[]",
      "[{}]",
      "  [ {} , {\"x\": [1, {\"y\": [[]]}], \"description\": \"after a nested value\"} ]  ",
      R"([{"description": 5, "direction": null, "sourceFile": [], "dueDate": {}}])",
      R"([{"description": "first", "description": "second"}])",
      R"([{"description": "first", "description": 7}])",
      R"([{"dueDate": "2026-07-16", "dueDate": null}, {"dueDate": true, "dueDate": "x"}])",
      R"([{"source": "perception"}, {"source": "Perception"}, {"source": 1}, {"source": "call"}])",
      R"([{"confidence": 1}, {"confidence": -2}, {"confidence": 0.25}, {"confidence": "0.5"},
          {"confidence": 18446744073709551615}, {"confidence": 1e300}, {"confidence": null}])",
      R"([{"originSegmentIndex": 3}, {"originSegmentIndex": -3}, {"originSegmentIndex": 3.0},
          {"originSegmentIndex": 3.5}, {"originSegmentIndex": 9223372036854775807},
          {"originSegmentIndex": 9223372036854775808}, {"originSegmentIndex": 1e19},
          {"originSegmentIndex": -9e18}, {"originSegmentIndex": "3"}, {"originSegmentIndex": []}])",
      R"([{"triaged": true}, {"triaged": false}, {"triaged": 1}, {"triaged": true, "triaged": null}])",
      R"([{"lastContext": {"bundleID": "a", "appName": "A", "docPath": "/p", "windowTitle": "t"}},
          {"lastContext": {}}, {"lastContext": "a"}, {"lastContext": []}, {"lastContext": null},
          {"lastContext": {"bundleID": 5}}, {"lastContext": {"bundleID": null, "other": [5]}},
          {"lastContext": {"appName": 5, "appName": "fixed"}},
          {"lastContext": {"appName": "fine", "appName": {"a": 1}}},
          {"lastContext": {"docPath": ["x"]}, "lastContext": {"docPath": "/y"}},
          {"lastContext": {"docPath": "/y"}, "lastContext": 3}])",
      R"([{"description": "caf\u00e9 \/ \"quoted\" \ud83d\ude00", "observedAt": "2026-07-01T10:00:00Z",
          "originCallFile": "calls/a.json", "unknown": {"description": "inner"}}])",
      "\xEF\xBB\xBF[{\"description\":\"after a mark\"}]",
      "",
      " \t\r\n",
      "{}",
      "5",
      "\"text\"",
      "null",
      "[5]",
      "[[]]",
      "[{}, null]",
      "[{\"a\": 1}",
      "[{\"a\": 1}] trailing",
      "[{\"a\": 1,}]",
      "[{\"description\":\"\xC3\"}]",
      "[{\"description\":\"\\ud800\"}]",
      "[{\"description\": 1e400}]",
      "[{\"d\": " + std::string(70, '[') + std::string(70, ']') + "}]",
      "[{\"d\": " + std::string(60, '[') + std::string(60, ']') + "}]",
      "[{\"d\": " + std::string(62, '[') + std::string(62, ']') + "}]",
      "[{\"d\": " + std::string(63, '[') + std::string(63, ']') + "}]",
      "[{\"d\": \"" + std::string(70, '[') + "\"}]",
  };
  std::vector<StoredCommitment> many;
  // Each optional field is left out at its own stride, so the records mix present and absent
  // fields in many ways. Record 0 has none of them.
  for (int i = 0; i < 40; ++i) {
    StoredCommitment c;
    c.description = "Send the deck " + std::to_string(i);
    c.direction = i % 2 ? "i_owe" : "they_owe";
    // The day runs from 10 to 28, so it has two digits and is a real July date for any index.
    if (i % 3) c.dueDate = "2026-07-" + std::to_string(10 + i % 19);
    c.sourceFile = "journal:2026-07-01";
    if (i % 4) c.source = FactSource::perception;
    // Many of these products have no short decimal form, 0.1 * 3 being 0.30000000000000004, so the
    // text must carry enough digits to give back the same double.
    if (i % 5) c.confidence = 0.1 * i;
    if (i % 6) c.observedAt = "2026-07-01T10:00:00Z";
    // Holds for 1, 8, 15, 22, 29 and 36, and sets both origin fields together.
    if (i % 7 == 1) c.originCallFile = "calls/x.json", c.originSegmentIndex = i;
    if (i % 8) c.triaged = i % 2 == 0;
    if (i % 9) c.lastContext = LastContext{"org.example", "Example", std::nullopt, "Inbox"};
    many.push_back(c);
  }
  // Added last because the final check below takes it from the back.
  cases.push_back(encodeCommitmentList(many));
  for (const auto& bytes : cases) {
    const auto expected = decodeCommitmentListAsDocument(bytes);
    const auto decoded = decodeCommitmentList(bytes);
    // Must stop the test on a mismatch, since the next line reads both values.
    ASSERT_EQ(decoded.has_value(), expected.has_value()) << bytes;
    if (expected) EXPECT_EQ(*decoded, *expected) << bytes;
  }
  // The two readers could agree and still lose the same field, so the generated list is also
  // compared with the records it was made from.
  EXPECT_EQ(*decodeCommitmentList(cases.back()), many);
}

// Issue 91: a description that is there but is not text would show as a blank commitment:
// such a record costs itself alone, on every path that reads a list.
TEST(StoredCommitmentList, ARecordWhoseDescriptionIsNotTextCostsThatRecordOnly) {
  struct Case {
    std::string description;  // the raw JSON of the middle record's description
    bool kept;
  };
  // The text is pasted in raw, so one case can carry a second "description" key or a nested value
  // as well as a plain one.
  const std::vector<Case> cases = {
      {"5", false},
      {"null", false},
      {"true", false},
      {"[\"b\"]", false},
      {"{\"text\": \"b\"}", false},
      {"\"b\", \"description\": 7", false},  // the last occurrence decides
      {"7, \"description\": \"b\"", true},
      {"\"b\"", true},
  };
  for (const auto& c : cases) {
    // Good records stand on both sides of the tested one, to show that reading picks up again
    // after a bad record and keeps the order.
    const std::string bytes =
        "[\n  {\"description\": \"a\"},\n  {\"description\": " + c.description +
        "},\n  {\"description\": \"c\"}\n]";
    const auto list = decodeCommitmentRecords(bytes);
    ASSERT_TRUE(list) << bytes;
    std::vector<std::string> shown;
    for (const auto& r : list->records) shown.push_back(r.description);
    const std::vector<std::string> want =
        c.kept ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{"a", "c"};
    EXPECT_EQ(shown, want) << bytes;
    // A dropped record has to be counted, so a caller can tell a shortened list from a complete
    // one.
    EXPECT_EQ(list->setAside, c.kept ? 0u : 1u) << bytes;
    // The strict readers and the list check must turn down the whole list for the very cases in
    // which the lenient reader sets one record aside.
    EXPECT_EQ(decodeCommitmentList(bytes).has_value(), c.kept) << bytes;
    EXPECT_EQ(decodeCommitmentListAsDocument(bytes).has_value(), c.kept) << bytes;
    EXPECT_EQ(CommitmentFile::isList(bytes), c.kept) << bytes;
  }
}

TEST(StoredCommitment, BuildsFromAnExtractedCommitment) {
  Commitment extracted{"send the deck", CommitmentDirection::theyOwe, "2026-07-10", 0.9};
  auto stored = StoredCommitment::from(extracted, "journal:2026-07-01", FactSource::perception,
                                       "2026-07-01T10:00:00Z");
  // Filled up to the observed time. The later fields stay absent, so the comparison also checks
  // that from() sets none of them.
  StoredCommitment expected{
      "send the deck",        "they_owe", "2026-07-10",          "journal:2026-07-01",
      FactSource::perception, 0.9,        "2026-07-01T10:00:00Z"};
  EXPECT_EQ(stored, expected);

  extracted.direction = CommitmentDirection::iOwe;
  // The stamp is UTC whatever the local zone: here one 14 hours ahead of it.
  const char* savedZone = std::getenv("TZ");
  // Copied before setenv runs, because changing the variable can invalidate the pointer that
  // getenv returned.
  const std::optional<std::string> zone =
      savedZone ? std::optional<std::string>(savedZone) : std::nullopt;
  ::setenv("TZ", "Pacific/Kiritimati", 1);
  ::tzset();
  // Cut to whole seconds because the stamp is: a record made at 10:00:00.7 is stamped 10:00:00,
  // which would come before an uncut start time.
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto now = StoredCommitment::from(extracted, "f", FactSource::call);
  const auto after = std::chrono::system_clock::now();
  // Put back before the checks, as a failed ASSERT leaves the test at once and would keep the
  // changed zone. A variable that was unset is unset again, because an empty TZ means UTC rather
  // than the system's zone.
  zone ? ::setenv("TZ", zone->c_str(), 1) : ::unsetenv("TZ");
  ::tzset();

  EXPECT_EQ(now.direction, "i_owe");
  ASSERT_TRUE(now.observedAt);
  EXPECT_TRUE(Regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)").matches(*now.observedAt))
      << *now.observedAt;
  const auto stamped = parseIso(*now.observedAt);
  ASSERT_TRUE(stamped) << *now.observedAt;
  // A stamp written in local time would lie 14 hours past the later bound, so these two limits
  // catch it even though its form is right.
  EXPECT_GE(*stamped, before) << *now.observedAt;
  EXPECT_LE(*stamped, after) << *now.observedAt;
}

TEST(LastContext, BuildsFromAWindowAndKnowsWhetherItCanBeOpened) {
  // HOME is fixed for the expansion, so the expected path does not depend on who runs the test.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/home/ana", 1);
  auto context =
      LastContext::from("org.gnome.TextEditor", "Text Editor", "notes.md — ~/docs/notes.md");
  // The title is cut at the long dash. "notes.md" has no leading slash, so the second piece is
  // taken and its tilde expanded, while the stored window title keeps its original text.
  EXPECT_EQ(context.docPath, "/home/ana/docs/notes.md");
  EXPECT_EQ(context.windowTitle, "notes.md — ~/docs/notes.md");
  ::setenv("HOME", savedHome.c_str(), 1);

  // The empty id and name are stored as present, but the empty title is dropped, and none of it is
  // enough to open anything.
  auto empty = LastContext::from("", "", "");
  EXPECT_EQ(empty.bundleID, "");
  EXPECT_EQ(empty.appName, "");
  EXPECT_FALSE(empty.windowTitle);
  EXPECT_FALSE(empty.docPath);
  EXPECT_FALSE(empty.isActionable());

  EXPECT_FALSE((LastContext{std::nullopt, std::nullopt, std::nullopt, "Inbox"}).isActionable());
  // One filled field is enough, even beside an empty one.
  EXPECT_TRUE((LastContext{"", "Mail", std::nullopt, std::nullopt}).isActionable());
  EXPECT_TRUE((LastContext{std::nullopt, std::nullopt, "/a.txt", std::nullopt}).isActionable());
}

TEST(FactSource, ReadsOnlyItsFourTexts) {
  for (auto source :
       {FactSource::ingest, FactSource::perception, FactSource::user, FactSource::call}) {
    // Going through toString and back must return the same source, which ties the words written to
    // the words accepted.
    EXPECT_EQ(parseFactSource(toString(source)), source);
  }
  // Case matters, and empty text is refused rather than falling back to a default source.
  EXPECT_FALSE(parseFactSource("Call"));
  EXPECT_FALSE(parseFactSource(""));
}

}  // namespace
}  // namespace lumo
