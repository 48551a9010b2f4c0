#include "kit/sight/RecognizedText.hpp"

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

TEST(RecognizedText, JoinsTrimsAndCapsInCharacters) {
  EXPECT_EQ(RecognizedText::joined({"  Hello", "world  ", ""}, 1500), "Hello\nworld");
  EXPECT_EQ(RecognizedText::joined({" ", "\n", "\u2003"}, 1500), std::nullopt);
  EXPECT_EQ(RecognizedText::joined({}, 1500), std::nullopt);

  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += "e\u0301";  // one character, two code points
  const auto capped = RecognizedText::joined({long_text}, 1500);
  ASSERT_TRUE(capped);
  EXPECT_EQ(text::characterCount(*capped), 1500u);
  EXPECT_TRUE(long_text.starts_with(*capped));
}

TEST(RecognizedText, RowsKeepTheTopRowsUpToTheCap) {
  std::vector<OCRWord> words;
  for (int i = 0; i < 500; ++i)
    words.push_back({"r" + std::to_string(i), 0.1, 1.0 - i * 0.01, 0.001});
  const auto rows = RecognizedText::rows(words, 400);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 400u);
  EXPECT_EQ(rows->front(), "r0");
  EXPECT_EQ(rows->back(), "r399");
  EXPECT_EQ(RecognizedText::rows({{"  ", 0.1, 0.5, 0.1}}, 400), std::nullopt);
}

TEST(RecognizedText, BoxesBecomeBottomLeftNormalisedPhrases) {
  // A 1000×500 image; a line 20 px high holding a two-word label and, far right, an amount.
  const RecognizedText::PixelBox line{100, 240, 900, 260};
  const auto phrases = RecognizedText::phrases({{"Office", {100, 240, 180, 260}},
                                                {"rent", {190, 242, 240, 260}},
                                                {" ", {250, 240, 255, 260}},
                                                {"$1,300.00", {700, 240, 900, 260}}},
                                               line, 1000, 500);
  ASSERT_EQ(phrases.size(), 2u);
  EXPECT_EQ(phrases[0], (OCRWord{"Office rent", 0.1, 0.5, 0.04}));
  EXPECT_EQ(phrases[1].text, "$1,300.00");
  EXPECT_DOUBLE_EQ(phrases[1].x, 0.7);
  EXPECT_TRUE(RecognizedText::phrases({}, line, 1000, 500).empty());
}

}  // namespace
}  // namespace lumo
