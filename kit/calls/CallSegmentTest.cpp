/*
 * Pins the text and JSON forms of a transcript and the search for a phrase in it. Rendering and
 * parsing are tested apart and then together, because a round trip through labelled text keeps the
 * speakers but not the exact segments. The JSON form, in contrast, must give back equal values or
 * throw.
 */
#include "kit/calls/CallSegment.hpp"
#include "kit/calls/SegmentLocator.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumo {
namespace {

using Speaker = CallSegment::Speaker;

TEST(TranscriptBuffer, RendersLabelledAndPlain) {
  TranscriptBuffer buffer;
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_EQ(buffer.attributedBlock(), "");
  buffer.append({Speaker::me, "hello there", 0, 1.5});
  // The leading space and the inner line break must survive: the block shows two spaces after
  // "them:", and "back" lands on a line with no label.
  buffer.append({Speaker::them, " hi\nback", 1.5, 3});
  EXPECT_EQ(buffer.attributedBlock(), "you: hello there\nthem:  hi\nback");
  EXPECT_EQ(buffer.plainTranscript(), "hello there\n hi\nback");
}

TEST(TranscriptBuffer, ParsesLabelledLines) {
  struct Seg {
    Speaker speaker;
    std::string text;
  };
  struct Case {
    std::string text;
    std::vector<Seg> expected;
  };
  // A label with nothing after it makes no segment but still sets the speaker, so "still me"
  // belongs to me; blank lines are skipped. An unknown label such as "Agenda:" stays in the text
  // and the previous speaker goes on.
  const std::vector<Case> cases = {
      {"you: hello there\nthem: hi back\ncontinuing their thought\nme: got it",
       {{Speaker::me, "hello there"},
        {Speaker::them, "hi back"},
        {Speaker::them, "continuing their thought"},
        {Speaker::me, "got it"}}},
      {"yo: hola\nellos: qu\u00e9 tal", {{Speaker::me, "hola"}, {Speaker::them, "qu\u00e9 tal"}}},
      {"first line\nYOU : later", {{Speaker::them, "first line"}, {Speaker::me, "later"}}},
      {"you: a\nAgenda: item one", {{Speaker::me, "a"}, {Speaker::me, "Agenda: item one"}}},
      {"you:\nstill me\n\n \t \nthey: ok", {{Speaker::me, "still me"}, {Speaker::them, "ok"}}},
      // "él" is not a label word: the line stays whole.
      {"\u00c9L: hola", {{Speaker::them, "\u00c9L: hola"}}},
      {"you: one\r\nthem: two\r\n", {{Speaker::me, "one"}, {Speaker::them, "two"}}},
      {":", {{Speaker::them, ":"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = TranscriptBuffer::parse(c.text);
    // The sizes must agree before the loop indexes both lists, so a mismatch ends the test here.
    ASSERT_EQ(parsed.segments.size(), c.expected.size()) << c.text;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const auto& s = parsed.segments[i];
      EXPECT_EQ(s.speaker, c.expected[i].speaker) << c.text;
      EXPECT_EQ(s.text, c.expected[i].text) << c.text;
      EXPECT_EQ(s.tStart, static_cast<double>(i)) << c.text;
      EXPECT_EQ(s.tEnd, static_cast<double>(i + 1)) << c.text;
    }
  }
}

// Shows what the round trip loses: padding is trimmed, the empty segment vanishes and "two\nlines"
// becomes two segments. Four segments go in and four come out, but they are not the same four.
TEST(TranscriptBuffer, ParseReadsBackTheLabelledRendering) {
  TranscriptBuffer buffer({{Speaker::me, "  padded  ", 0, 1},
                           {Speaker::them, "", 1, 2},
                           {Speaker::them, "two\nlines", 2, 3},
                           {Speaker::me, "end", 3, 4}});
  const auto parsed = TranscriptBuffer::parse(buffer.attributedBlock());
  // Times are left out of the comparison because parsing makes up its own.
  std::vector<std::pair<Speaker, std::string>> got;
  for (const auto& s : parsed.segments) got.emplace_back(s.speaker, s.text);
  const std::vector<std::pair<Speaker, std::string>> want = {{Speaker::me, "padded"},
                                                             {Speaker::them, "two"},
                                                             {Speaker::them, "lines"},
                                                             {Speaker::me, "end"}};
  EXPECT_EQ(got, want);
}

TEST(SegmentLocator, FindsTheFirstSegmentHoldingTheNeedle) {
  const std::vector<CallSegment> segments = {{Speaker::me, "We start Monday", 0, 1},
                                             {Speaker::them, "send the budget by friday", 1, 2},
                                             {Speaker::me, "the BUDGET is fine", 2, 3},
                                             {Speaker::them, "Stra\u00dfe", 3, 4}};
  struct Case {
    std::string needle;
    std::optional<std::size_t> index;
  };
  // The needle is trimmed and case is ignored, so "  The Budget " matches segment 1 before segment
  // 2 is reached. A blank needle finds nothing, and a needle longer than the segment it begins
  // with does not match.
  const std::vector<Case> cases = {
      {"  The Budget ", 1},
      {"monday", 0},
      {"", std::nullopt},
      {"  \n\t", std::nullopt},
      {"\u00df", 3},
      {"nowhere", std::nullopt},
      {"send the budget by friday and more", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SegmentLocator::firstMatch(c.needle, segments), c.index) << c.needle;
  EXPECT_EQ(SegmentLocator::firstMatch("x", {}), std::nullopt);
}

TEST(CallSegment, CodesJsonStrictly) {
  // 1.25 and 2.5 have exact binary forms, so the dumped digits and the equality check are both
  // exact.
  const CallSegment segment{Speaker::them, "caf\u00e9", 1.25, 2.5};
  const nlohmann::json j = segment;
  // The keys come out in alphabetical order, not in the order they were set, because
  // nlohmann::json keeps its objects sorted.
  EXPECT_EQ(j.dump(), R"({"speaker":"them","tEnd":2.5,"tStart":1.25,"text":"café"})");
  EXPECT_EQ(j.get<CallSegment>(), segment);

  // One defect each: tEnd is missing, the speaker has a capital letter, tStart is a string, text
  // is a number.
  const std::vector<std::string> bad = {
      R"({"speaker":"them","text":"a","tStart":0})",
      R"({"speaker":"Me","text":"a","tStart":0,"tEnd":1})",
      R"({"speaker":"me","text":"a","tStart":"0","tEnd":1})",
      R"({"speaker":"me","text":3,"tStart":0,"tEnd":1})",
  };
  for (const auto& text : bad)
    EXPECT_THROW(nlohmann::json::parse(text).get<CallSegment>(), nlohmann::json::exception) << text;

  const TranscriptBuffer buffer({segment});
  const nlohmann::json bj = buffer;
  EXPECT_EQ(bj.get<TranscriptBuffer>(), buffer);
  EXPECT_THROW(nlohmann::json::object().get<TranscriptBuffer>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace lumo
