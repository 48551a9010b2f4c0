/*
 * Exercises SegmentHygiene::clean with two tables, one of texts that must be rejected and one of
 * texts that must be kept with their exact result. isNonSpeech is checked alongside, so the two
 * cannot drift apart.
 */
#include "kit/calls/SegmentHygiene.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(SegmentHygiene, RejectsWhatIsNotSpeech) {
  const std::vector<std::string> junk = {
      "[BLANK_AUDIO]",
      " [ Silence ] ",
      "[MUSIC]",
      "(m\u00fasica)",
      "(aplausos)",
      "*click*",
      "[BLANK_AUDIO] (music) \u2026",
      "\u266a la la la \u266a",
      "\u266b",
      "hello \u266a\u0301",
      "   ",
      "...",
      "-",
      ". . .",
      "- - -",
      "you you you you you",
      "Gracias. Gracias. Gracias. Gracias.",
      "Yes yes YES yes.",
      "[unclosed word",
      "",
      "\u2014 \u2013",
      "{",
      "**",
      "\t\n",
  };
  for (const auto& text : junk) {
    EXPECT_EQ(SegmentHygiene::clean(text), std::nullopt) << text;
    EXPECT_TRUE(SegmentHygiene::isNonSpeech(text)) << text;
  }
}

TEST(SegmentHygiene, KeepsSpeechAndTrimsLeadingDashes) {
  struct Case {
    std::string raw, kept;
  };
  // "word [unclosed aside" passes because a word precedes the bracket. The e with a separate
  // accent must come back unchanged, not composed into one code point.
  const std::vector<Case> cases = {
      {"no no no", "no no no"},
      {"Hablamos con Acme Consulting el lunes.", "Hablamos con Acme Consulting el lunes."},
      {"Sure (laughs) let's do it", "Sure (laughs) let's do it"},
      {"(a las) 2", "(a las) 2"},
      {"-\uac10\uc0ac\ud569\ub2c8\ub2e4.", "\uac10\uc0ac\ud569\ub2c8\ub2e4."},
      {"\u2014 hola", "hola"},
      {"- yes", "yes"},
      {"  - \u2013 twice  ", "twice"},
      {"follow-up on Friday", "follow-up on Friday"},
      {"word [unclosed aside", "word [unclosed aside"},
      {"\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e"},
      {"caf\u0065\u0301 ok", "caf\u0065\u0301 ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(SegmentHygiene::clean(c.raw), c.kept) << c.raw;
  EXPECT_FALSE(SegmentHygiene::isNonSpeech("hola"));
}

}  // namespace
}  // namespace lumo
