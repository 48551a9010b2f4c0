/*
 * Runs StructuredDecoder against tables of model replies and checks both what it returns and how
 * it fails. The extraction cases compare the cut-out text, the depth cases go through decodeJson,
 * and the last two tests go through decode into a small record. Refusals are expected as
 * SpikeError, and the tests match on its description, so a reworded message breaks them. The
 * tables report a failing row by its name or reply and carry on with the next one.
 */
#include "kit/model/StructuredDecoder.hpp"

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

struct Topic {
  std::string topic;
  int count = 0;
  std::optional<std::string> note;
};

// The two at() lookups throw when a key is missing or has the wrong type, which is what decode
// turns into a SpikeError. A missing "note" leaves the optional empty instead.
void from_json(const Json& j, Topic& t) {
  j.at("topic").get_to(t.topic);
  j.at("count").get_to(t.count);
  t.note = getOptional<std::string>(j, "note");
}

TEST(StructuredDecoder, ExtractsTheFirstBalancedValue) {
  struct Case {
    std::string name;
    std::string reply;
    std::string extracted;
  };
  // A fence takes precedence over brackets in the prose before it: "a {b} then" is passed over for
  // the fenced object. The scan stops at the closer that brings the depth back to zero, so in
  // "nested objects", with four openers and five closers, the fifth closer is left out. Quotes
  // suspend the counting, and a backslash keeps an escaped quote from ending the string.
  const std::vector<Case> cases = {
      {"bare object", "{\"a\":1}", "{\"a\":1}"},
      {"prose around", "Sure! Here it is: {\"a\":1} Hope that helps.", "{\"a\":1}"},
      {"json fence", "Here:\n```json\n{\"a\":1}\n```\nDone.", "{\"a\":1}"},
      {"JSON fence with trailing spaces", "```JSON   \n{\"a\":2}\n```", "{\"a\":2}"},
      {"fence with an empty language line", "```\n[1,2]\n```", "[1,2]"},
      {"fence naming another language", "```python\nx = {\"a\": 3}\n```", "{\"a\": 3}"},
      {"json on the fence line", "```{\"a\":4}```", "{\"a\":4}"},
      {"brace in the prose before the fence is skipped", "a {b} then ```json\n{\"a\":5}\n```",
       "{\"a\":5}"},
      {"opening fence without a closing one", "```json\n{\"a\":6}", "{\"a\":6}"},
      {"closer inside a string", "{\"a\":\"}\",\"b\":1} tail", "{\"a\":\"}\",\"b\":1}"},
      {"escaped quote inside a string", R"({"a":"say \"}\" now"} tail)",
       R"({"a":"say \"}\" now"})"},
      {"arrays of arrays inside an object", "{\"m\":[[1,[2]],[]]} x", "{\"m\":[[1,[2]],[]]}"},
      {"nested objects", "{\"a\":{\"b\":{\"c\":{}}}}}", "{\"a\":{\"b\":{\"c\":{}}}}"},
      {"array first", "[{\"a\":1},{\"b\":[2]}] and {\"c\":3}", "[{\"a\":1},{\"b\":[2]}]"},
      {"non-ASCII text", "Voilà: {\"q\":\"naïve — ok\"}", "{\"q\":\"naïve — ok\"}"},
      {"a bracket carrying a combining mark is no bracket", "[\u0301 {\"a\":1}", "{\"a\":1}"},
  };
  for (const auto& c : cases) {
    // An exception here would end the whole test, so it is turned into a failure of this one row.
    try {
      EXPECT_EQ(StructuredDecoder::extractJSON(c.reply), c.extracted) << c.name;
    } catch (const SpikeError& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(StructuredDecoder, SaysWhyNothingCouldBeExtracted) {
  struct Case {
    std::string reply;
    std::string description;
  };
  // No opener at all and an opener that is never closed give different messages. In the fourth row
  // the quote is never closed, so the final brace belongs to the string and the object stays open.
  const std::vector<Case> cases = {
      {"", "decode: no JSON object/array found"},
      {"I cannot help with that.", "decode: no JSON object/array found"},
      {"{\"a\": [1, 2", "decode: unbalanced JSON"},
      {"{\"a\":\"}", "decode: unbalanced JSON"},
      {"```json\n{\"a\":1\n```", "decode: unbalanced JSON"},
  };
  for (const auto& c : cases) {
    try {
      StructuredDecoder::extractJSON(c.reply);
      ADD_FAILURE() << c.reply;
    } catch (const SpikeError& e) {
      EXPECT_EQ(e.kind(), SpikeError::Kind::decode);
      EXPECT_EQ(e.description(), c.description) << c.reply;
    }
  }
}

TEST(StructuredDecoder, RefusesNestingPastTheBoundBeforeParsing) {
  // Builds `levels` openers, the inner text and as many closers: nested(2, "[", "1", "]") gives
  // "[[1]]". An opener holding two brackets counts twice, so the mixed case with 50,000 repeats is
  // 100,000 levels deep.
  auto nested = [](int levels, const std::string& open, const std::string& inner,
                   const std::string& close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += inner;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  };
  struct Case {
    std::string name;
    std::string reply;
    bool decodes;
  };
  // The cases sit on both sides of the bound: kMaxJsonDepth levels decode and one more is refused.
  // The 500 brackets inside a string add no depth, as that value is a single array.
  const std::vector<Case> cases = {
      {"arrays at the bound", nested(kMaxJsonDepth, "[", "1", "]"), true},
      {"objects at the bound", nested(kMaxJsonDepth, "{\"a\":", "1", "}"), true},
      {"brackets inside strings do not count", "[\"" + std::string(500, '[') + "\"]", true},
      {"one array past the bound", nested(kMaxJsonDepth + 1, "[", "1", "]"), false},
      {"200,000 arrays", nested(200000, "[", "", "]"), false},
      {"100,000 objects in prose", "Sure: " + nested(100000, "{\"a\":", "\"x\"", "}"), false},
      {"mixed, inside a fence", "```json\n" + nested(50000, "[{\"k\":", "[]", "}]") + "\n```",
       false},
  };
  for (const auto& c : cases) {
    try {
      StructuredDecoder::decodeJson(c.reply);
      // Reached only when decodeJson returned, so a row marked false fails here for not having
      // thrown.
      EXPECT_TRUE(c.decodes) << c.name;
    } catch (const SpikeError& e) {
      EXPECT_FALSE(c.decodes) << c.name << ": " << e.what();
      // The bound is spelled out as 64 here while the cases are built from kMaxJsonDepth; the two
      // have to be kept in step.
      EXPECT_TRUE(text::startsWith(e.description(), "decode: nested deeper than 64 levels"))
          << c.name << ": " << text::prefix(e.description(), 120);
    }
  }
}

TEST(StructuredDecoder, DecodesIntoTheCallersRecord) {
  // The key "extra" does no harm because from_json looks up only the names it knows.
  const Topic t = StructuredDecoder::decode<Topic>(
      "```json\n{\"topic\":\"renewal\",\"count\":2,\"extra\":true}\n```");
  EXPECT_EQ(t.topic, "renewal");
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.note, std::nullopt);
}

TEST(StructuredDecoder, ADecodeFailureShowsTheStartOfWhatWasExtracted) {
  // A bracketed word in the prose is taken for the value.
  try {
    // There is no fence here, so the first balanced bracket wins. "[note]" is balanced but is not
    // JSON, and the valid object after it is never tried.
    StructuredDecoder::decode<Topic>("[note] {\"topic\":\"x\",\"count\":1}");
    ADD_FAILURE();
  } catch (const SpikeError& e) {
    EXPECT_TRUE(text::endsWith(e.description(), " \u2014 extracted: [note]")) << e.what();
  }

  const std::string longTopic(300, 'z');
  // The object has no "count", so it parses and then fails in from_json. Its first 160 characters
  // are the 10 of {"topic":" and 150 of the 300 z's.
  const std::string object = "{\"topic\":\"" + longTopic + "\"}";
  try {
    StructuredDecoder::decode<Topic>(object);
    ADD_FAILURE();
  } catch (const SpikeError& e) {
    EXPECT_TRUE(text::startsWith(e.description(), "decode: ")) << e.what();
    EXPECT_TRUE(text::contains(e.description(), "count")) << "the decoder names what is missing";
    EXPECT_TRUE(text::endsWith(e.description(), " \u2014 extracted: " + object.substr(0, 160)));
  }

  try {
    // The byte 0xFF cannot occur in UTF-8. The comparison is for the whole description, so this
    // failure carries no extracted text.
    StructuredDecoder::decode<Topic>("{\"topic\":\"\xff\",\"count\":1}");
    ADD_FAILURE();
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.description(), "decode: not utf8");
  }
}

}  // namespace
}  // namespace lumo
