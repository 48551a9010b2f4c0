#include "kit/base/Text.hpp"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringoptions.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <memory>

#include <string>
#include <vector>

namespace lumo::text {
namespace {

const std::string kFamily = "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // 👩‍👩‍👧
const std::string kFlagFr = "\U0001F1EB\U0001F1F7";                        // 🇫🇷
const std::string kFlagDe = "\U0001F1E9\U0001F1EA";                        // 🇩🇪
const std::string kDecomposedE = "e\u0301";                                // é as e + acute
const std::string kReplacement = "\uFFFD";

TEST(TextCase, MapsFullUnicodeCaseWithoutLocale) {
  struct Case {
    std::string in, lower, upper;
  };
  const std::vector<Case> cases = {
      {"Hello World", "hello world", "HELLO WORLD"},
      {"stra\u00DFe", "stra\u00DFe", "STRASSE"},  // ß upper-cases to SS
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2",
       "\u039F\u0394\u039F\u03A3"},  // ΟΔΟΣ → οδος, final sigma
      {"\u03A3\u0391 \u03A3\u0391\u03A3", "\u03C3\u03B1 \u03C3\u03B1\u03C2",
       "\u03A3\u0391 \u03A3\u0391\u03A3"},                   // medial σ, final ς
      {"\u0130stanbul", "i\u0307stanbul", "\u0130STANBUL"},  // İ keeps its dot in root
      {"\u0131", "\u0131", "I"},                             // dotless ı
      {"\uFB01le", "\uFB01le", "FILE"},                      // ﬁ ligature expands
      {"\u00C9cole " + kDecomposedE, "\u00E9cole " + kDecomposedE, "\u00C9COLE E\u0301"},
      {kFamily + " ok", kFamily + " ok", kFamily + " OK"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toLower(c.in), c.lower) << c.in;
    EXPECT_EQ(toUpper(c.in), c.upper) << c.in;
  }
}

TEST(TextCase, FoldsForComparison) {
  EXPECT_EQ(foldCase("Stra\u00DFe"), foldCase("STRASSE"));
  EXPECT_EQ(foldCase("\u039F\u0394\u039F\u03A3"), foldCase("\u03BF\u03B4\u03BF\u03C2"));
  EXPECT_TRUE(containsIgnoringCase("Meet at the STRASSE corner", "stra\u00DFe"));
  EXPECT_TRUE(containsIgnoringCase("Invoice \u00C9T\u00C9", "\u00E9t\u00E9"));
  EXPECT_TRUE(containsIgnoringCase("anything", ""));
  EXPECT_FALSE(containsIgnoringCase("Invoice", "invoices"));
}

// What ICU's own objects give with its root locale, for comparison.
std::string icuCase(const std::string& s, int how) {
  auto u = icu::UnicodeString::fromUTF8(s);
  if (how == 0) u.toLower(icu::Locale::getRoot());
  if (how == 1) u.toUpper(icu::Locale::getRoot());
  if (how == 2) u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  return u.toUTF8String(out);
}

// ASCII skips ICU (whose locale set-up the process would keep): every ASCII character, alone
// and among the others, maps and folds as ICU's root locale does.
TEST(TextCase, AsciiMapsAndFoldsAsIcuDoes) {
  std::vector<std::string> texts;
  std::string all;
  for (int c = 0; c < 0x80; ++c) {
    texts.emplace_back(1, static_cast<char>(c));
    all += static_cast<char>(c);
  }
  texts.push_back(all);
  texts.push_back("Z@[`a{zA 0-9 \t\r\n ~Mx.Tovel.Lumo-3F2A");
  for (const auto& t : texts) {
    EXPECT_EQ(toLower(t), icuCase(t, 0)) << t;
    EXPECT_EQ(toUpper(t), icuCase(t, 1)) << t;
    EXPECT_EQ(foldCase(t), icuCase(t, 2)) << t;
  }
}

// Texts whose case mapping or characters take ICU's harder paths: expansions, final sigma,
// dotted and dotless i, combining marks, joiners, Hangul, right-to-left scripts, Indic
// conjuncts, prepended and spacing marks, and text that joins only after a plain start.
const std::vector<std::string> kTrickyTexts = {
    "Stra\u00DFe \u1E9E",
    "\u0130stanbul \u0131s\u0131k I\u0307 i\u0307 \u012F\u0307\u0300 \u00CC",
    "\uFB01le \uFB03 \u0149",
    "\u039F\u0394\u039F\u03A3 \u03A3\u0391 \u03A3\u0391\u03A3. \u1F88\u0345",
    "\u03A3\u0301\u0391\u03A3\u0301 \u03C3",
    "caf" + kDecomposedE + " a\u0308\u0301b \u00E9",
    "Planning 3 \u2014 Mail \u00B7 \u201Cdraft\u201D \u2026",
    kFamily + " ok \U0001F44D\U0001F3FD \U0001F3F3\uFE0F\u200D\U0001F308 1\uFE0F\u20E3",
    kFlagFr + kFlagDe + "\U0001F1EB x \U0001F1EB",
    "\u1100\u1161\u11A8 \uD55C\uAD6D\uC5B4 \uAC00\u11A8",
    "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u0627\u0644\u0633\u0651\u064E\u0644\u0627\u0645",
    "\u0915\u094D\u0937 \u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u0903",
    "\u0600\u0661\u0662 \u0D4E\u0D15",
    "abc \u65E5\u672C \u00E9\u0301\r\n\r\u200D\n\u00E9",
    "\u00E9\r\n\u00E8\r\n\r\r\n\n\u2014",
    "\u0000\u007F\u0085\u00AD x\u200B\u2028y",
    "\U0001D400\U00010400\U0001F600\U000E0061",
};

std::vector<std::size_t> icuBoundaries(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, s.data(), static_cast<int64_t>(s.size()), &status);
  it->setText(&text, status);
  utext_close(&text);
  std::vector<std::size_t> out{0};
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
    out.push_back(static_cast<std::size_t>(end));
  }
  return out;
}

// Every code point, in runs of 64 (neighbours in a run give each other context).
std::vector<std::string> everyCodePoint() {
  std::vector<std::string> runs;
  icu::UnicodeString run;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    run.append(c);
    if (run.countChar32() == 64 || c == 0x10FFFF) {
      std::string s;
      runs.push_back(run.toUTF8String(s));
      run.remove();
    }
  }
  return runs;
}

// Non-ASCII text maps and folds without ICU's root Locale object (whose set-up the process
// would keep), exactly as ICU's root locale does.
TEST(TextCase, MapsAndFoldsEveryCodePointAsIcusRootLocale) {
  std::vector<std::string> texts = kTrickyTexts;
  const auto runs = everyCodePoint();
  texts.insert(texts.end(), runs.begin(), runs.end());
  for (const auto& t : texts) {
    ASSERT_EQ(toLower(t), icuCase(t, 0)) << t;
    ASSERT_EQ(toUpper(t), icuCase(t, 1)) << t;
    ASSERT_EQ(foldCase(t), icuCase(t, 2)) << t;
  }
}

// Characters are found a code point at a time until a code point may join a neighbour, then
// by ICU's iterator: boundaries, counts, prefixes, suffixes and cuts stay ICU's throughout.
TEST(TextCharacters, EveryBoundaryIsIcus) {
  std::vector<std::string> texts = kTrickyTexts;
  const auto runs = everyCodePoint();
  texts.insert(texts.end(), runs.begin(), runs.end());
  for (const auto& t : kTrickyTexts) {
    // Joining text after a long plain start and before a long plain end.
    texts.push_back("\u00E9\u00E8\u2014\u4E2D" + t + "\u00FC\u00F6\u2014\u00E7");
  }
  for (const auto& t : texts) {
    const auto expected = icuBoundaries(t);
    ASSERT_EQ(characterBoundaries(t), expected) << t;
    const std::size_t count = expected.size() - 1;
    ASSERT_EQ(characterCount(t), count) << t;
    ASSERT_EQ(characters(t).size(), count) << t;
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, count / 2, count - 1, count}) {
      if (n == 0 || n > count) continue;
      ASSERT_EQ(prefix(t, n), t.substr(0, expected[n])) << t << " / " << n;
      ASSERT_EQ(suffix(t, n), t.substr(expected[count - n])) << t << " / " << n;
      // One character leaves no room for the ellipsis: a plain cut.
      const std::string cut = n == count ? t
                              : n == 1   ? t.substr(0, expected[1])
                                         : t.substr(0, expected[n - 1]) + "\u2026";
      ASSERT_EQ(truncate(t, n, "\u2026"), cut) << t << " / " << n;
    }
  }
}

std::string utf8Of(UChar32 c) {
  std::string out;
  return icu::UnicodeString(c).toUTF8String(out);
}

std::string icuNormalized(const std::string& s, bool compatibility) {
  UErrorCode status = U_ZERO_ERROR;
  const auto* n = compatibility ? icu::Normalizer2::getNFKCInstance(status)
                                : icu::Normalizer2::getNFCInstance(status);
  std::string out;
  return n->normalize(icu::UnicodeString::fromUTF8(s), status).toUTF8String(out);
}

// Plain text skips ICU's case, break and normalisation tables, so each plain code point is
// held to what those tables say of it, and to ICU's results alone and beside others: one
// code point beyond ASCII for its lower case and fold, never a digit, a character of its
// own (grapheme break class Other or Control) and NFC beside anything (quick check yes,
// combining class 0).
TEST(TextPlain, EveryPlainCodePointIsWhatIcuSaysOfIt) {
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string one = utf8Of(c);
    if (!isPlain(one)) continue;
    const std::string lower = toLower(one);
    ASSERT_EQ(lower, icuCase(one, 0)) << std::hex << c;
    ASSERT_EQ(foldCase(one), icuCase(one, 2)) << std::hex << c;
    ASSERT_FALSE(isAscii(lower)) << std::hex << c;
    ASSERT_EQ(icu::UnicodeString::fromUTF8(lower).countChar32(), 1) << std::hex << c;
    ASSERT_NE(u_charType(c), U_DECIMAL_DIGIT_NUMBER) << std::hex << c;
    const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    ASSERT_TRUE(kind == U_GCB_OTHER || kind == U_GCB_CONTROL) << std::hex << c;
    ASSERT_EQ(u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK), UNORM_YES) << std::hex << c;
    ASSERT_EQ(u_getCombiningClass(c), 0) << std::hex << c;
    // Beside ASCII letters, a final-sigma context and another plain code point.
    for (const std::string& t : {"A" + one + "b", "x" + one + one + "Z", one + "\u00C9" + one}) {
      ASSERT_EQ(toLower(t), icuCase(t, 0)) << t;
      ASSERT_EQ(foldCase(t), icuCase(t, 2)) << t;
      ASSERT_EQ(nfc(t), icuNormalized(t, false)) << t;
      ASSERT_EQ(nfkc(t), icuNormalized(t, true)) << t;
      ASSERT_EQ(characterBoundaries(t), icuBoundaries(t)) << t;
    }
  }
}

// Texts in the common scripts and signs: plain ones take the short paths, the rest ICU's
// (a combining mark, Turkish dotted and dotless i, sharp s, micro sign, Greek capital
// sigma, Cyrillic, Hangul, a skin tone, a flag, invalid bytes), and each helper gives
// ICU's answer either way.
TEST(TextPlain, PlainAndOtherTextsMapCutAndNormaliseAsIcuDoes) {
  struct Case {
    std::string text;
    bool plain;
  };
  const std::vector<Case> cases = {
      {"Quarterly notes - Chromium", true},
      {"R\u00C9SUM\u00C9 \u2014 \u00C0 Z\u00D6E \u00D7 \u00DE\u00FF \u00A0\u00AD", true},
      {"\u201CDraft\u201D \u2026 \u2022 \u20AC 1.200 \u2192 \u2500 \u2713", true},
      {"\u65E5\u672C\u8A9E\u3001\u30AB\u30BF\u30AB\u30CA \u3072\u3089\u304C\u306A", true},
      {"Paragraph\uFFFC\uFFFC one \uFFFD \U0001F600\U0001F44D \U0001F680", true},
      {"caf" + kDecomposedE, false},
      {"\u0130stanbul \u0131", false},
      {"Stra\u00DFe", false},
      {"5 \u00B5m", false},
      {"\u039F\u0394\u039F\u03A3 \u03C3", false},
      {"\u041F\u0440\u0438\u0432\u0435\u0442", false},
      {"\uD55C\uAD6D\uC5B4", false},
      {"\U0001F44D\U0001F3FD", false},
      {kFlagFr, false},
      {"\u2014 \xff", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPlain(c.text), c.plain) << c.text;
    const std::string valid = sanitizeUtf8(c.text);
    EXPECT_EQ(toLower(c.text), icuCase(valid, 0)) << c.text;
    EXPECT_EQ(foldCase(c.text), icuCase(valid, 2)) << c.text;
    EXPECT_EQ(toUpper(c.text), icuCase(valid, 1)) << c.text;
    EXPECT_EQ(nfc(valid), icuNormalized(valid, false)) << c.text;
    EXPECT_EQ(nfkc(valid), icuNormalized(valid, true)) << c.text;
    EXPECT_EQ(characterBoundaries(valid), icuBoundaries(valid)) << c.text;
  }
}

// Both normal forms are ICU's for every code point among its neighbours, whichever path
// takes them.
TEST(TextNormalForms, EveryCodePointNormalisesAsIcuDoes) {
  std::vector<std::string> texts = kTrickyTexts;
  const auto runs = everyCodePoint();
  texts.insert(texts.end(), runs.begin(), runs.end());
  for (const auto& t : texts) {
    ASSERT_EQ(nfc(t), icuNormalized(t, false)) << t;
    ASSERT_EQ(nfkc(t), icuNormalized(t, true)) << t;
  }
}

// The check reads whole words at a time: a high byte anywhere, at any length, is found.
TEST(TextCharacters, AsciiCheckFindsAHighByteAnywhere) {
  for (std::size_t length = 0; length <= 70; ++length) {
    std::string s(length, 'a');
    EXPECT_TRUE(text::isAscii(s)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      s[at] = '\x80';
      EXPECT_FALSE(text::isAscii(s)) << length << " " << at;
      s[at] = '\x7F';
    }
    EXPECT_TRUE(text::isAscii(s)) << length;
  }
}

TEST(TextCharacters, CountsUserPerceivedCharacters) {
  struct Case {
    std::string in;
    std::vector<std::string> characters;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"abc", {"a", "b", "c"}},
      {"caf" + kDecomposedE, {"c", "a", "f", kDecomposedE}},
      {"a\u0308\u0301b", {"a\u0308\u0301", "b"}},  // two combining marks on one base
      {kFamily, {kFamily}},
      {kFlagFr + kFlagDe, {kFlagFr, kFlagDe}},
      {"\U0001F44D\U0001F3FD!", {"\U0001F44D\U0001F3FD", "!"}},  // skin-tone modifier
      {"\r\n\n", {"\r\n", "\n"}},
      {"\u65E5\u672C", {"\u65E5", "\u672C"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(characters(c.in), c.characters) << c.in;
    EXPECT_EQ(characterCount(c.in), c.characters.size()) << c.in;
  }
}

TEST(TextCharacters, InvalidUtf8ReadsAsReplacementPerByte) {
  struct Case {
    std::string in, sanitized;
  };
  const std::vector<Case> cases = {
      {"a\x80"
       "b",
       "a" + kReplacement + "b"},                                    // lone continuation
      {"\xBF\xBF", kReplacement + kReplacement},                     // two strays
      {"x\xE2\x82", "x" + kReplacement + kReplacement},              // truncated at the end
      {"\xE2\x82y", kReplacement + kReplacement + "y"},              // truncated mid-text
      {"\xC0\x80", kReplacement + kReplacement},                     // overlong NUL
      {"\xE0\x80\xAF", kReplacement + kReplacement + kReplacement},  // overlong slash
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // UTF-16 surrogate
      {"\xF4\x90\x80\x80",
       kReplacement + kReplacement + kReplacement + kReplacement},  // > U+10FFFF
      {"\xFF", kReplacement},
      {"ok \u00E9", "ok \u00E9"},
      // Long plain runs on either side of a fault (validity is checked a word at a time).
      {"0123456789abcdef\x80"
       "0123456789",
       "0123456789abcdef" + kReplacement + "0123456789"},
      {"0123456789abcdef\u00E9xyz\xE2\x82",
       "0123456789abcdef\u00E9xyz" + kReplacement + kReplacement},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitizeUtf8(c.in), c.sanitized) << c.in;
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.sanitized) << c.in;
    EXPECT_EQ(join(characters(c.in), ""), c.sanitized) << c.in;
    EXPECT_EQ(toLower(c.in), toLower(c.sanitized)) << c.in;
    EXPECT_EQ(trimWhitespace(" " + c.in + " "), c.sanitized) << c.in;
    EXPECT_EQ(prefix(c.in, 100), c.sanitized) << c.in;
  }
}

TEST(TextCharacters, PrefixSuffixAndTruncateNeverSplitACharacter) {
  const std::string s = "a" + kFamily + kDecomposedE + kFlagFr + "z";  // 5 characters
  struct Case {
    std::size_t n;
    std::string prefix, suffix;
  };
  const std::vector<Case> cases = {
      {0, "", ""},
      {1, "a", "z"},
      {2, "a" + kFamily, kFlagFr + "z"},
      {3, "a" + kFamily + kDecomposedE, kDecomposedE + kFlagFr + "z"},
      {5, s, s},
      {9, s, s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prefix(s, c.n), c.prefix) << c.n;
    EXPECT_EQ(suffix(s, c.n), c.suffix) << c.n;
  }
}

TEST(TextCharacters, AsciiPrefixesStopBeforeAJoiningByte) {
  struct Case {
    std::string in;
    std::size_t n;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd", 2, "ab"},
      {"ab\r\ncd", 3, "ab\r\n"},
      {"abc", 3, "abc"},
      {"abc", 7, "abc"},
      {"ab" + kDecomposedE, 2, "ab"},
      {"a" + kDecomposedE, 2, "a" + kDecomposedE},
      // No cut at all: everything, ASCII or not, and invalid bytes past the cut still read
      // as U+FFFD.
      {"ab\xC3\xA9", std::string::npos, "ab\xC3\xA9"},
      {"abc", std::string::npos, "abc"},
      {"ab\xFF", std::string::npos, "ab\uFFFD"},
      {"ab\xFF", 2, "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(prefix(c.in, c.n), c.prefix) << c.in << " / " << c.n;
  EXPECT_EQ(characterCount("2026-07-16"), 10u);
}

TEST(TextCharacters, TruncateKeepsEllipsisWithinTheLimit) {
  struct Case {
    std::string in;
    std::size_t n;
    std::string ellipsis, out;
  };
  const std::vector<Case> cases = {
      {"hello world", 20, "\u2026", "hello world"},
      {"hello world", 11, "\u2026", "hello world"},
      {"hello world", 6, "\u2026", "hello\u2026"},
      {"hello world", 6, "...", "hel..."},
      {"hello world", 6, "", "hello "},
      {kFamily + kFamily + kFamily, 2, "\u2026", kFamily + "\u2026"},
      {"ab" + kDecomposedE + "cd", 4, "\u2026", "ab" + kDecomposedE + "\u2026"},
      {"hello", 1, "\u2026", "h"},  // no room for a character and the ellipsis
      {"hello", 0, "\u2026", ""},
  };
  for (const auto& c : cases) {
    const std::string out = truncate(c.in, c.n, c.ellipsis);
    EXPECT_EQ(out, c.out) << c.in << " / " << c.n;
    EXPECT_LE(characterCount(out), c.n) << c.in << " / " << c.n;
  }
}

TEST(TextClasses, ClassifyByTheFirstCodePoint) {
  struct Case {
    std::string character;
    bool letter, number, whitespace;
  };
  const std::vector<Case> cases = {
      {"a", true, false, false},      {kDecomposedE, true, false, false},
      {"\u00DF", true, false, false}, {"\u65E5", true, false, false},
      {"\u05D0", true, false, false},                                   // Hebrew alef
      {"7", false, true, false},      {"\u0663", false, true, false},   // Arabic-Indic three
      {"\u00BD", false, true, false},                                   // ½
      {"\u2167", false, true, false},                                   // Roman numeral eight (Nl)
      {"_", false, false, false},     {"\u0301", false, false, false},  // a lone combining mark
      {kFamily, false, false, false}, {" ", false, false, true},
      {"\u00A0", false, false, true}, {"\u2029", false, false, true},
      {"\r\n", false, false, true},   {"", false, false, false},
      {"\x80", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isLetter(c.character), c.letter) << c.character;
    EXPECT_EQ(isNumber(c.character), c.number) << c.character;
    EXPECT_EQ(isLetterOrNumber(c.character), c.letter || c.number) << c.character;
    EXPECT_EQ(isWhitespace(c.character), c.whitespace) << c.character;
  }
}

TEST(TextTrim, BlanksStopAtNewlinesWhitespaceDoesNot) {
  struct Case {
    std::string in, blanks, whitespace;
  };
  const std::vector<Case> cases = {
      {"  a b  ", "a b", "a b"},
      {"\t a\t", "a", "a"},
      {"\n a \n", "\n a \n", "a"},
      {"\u00A0\u3000x\u2003", "x", "x"},  // no-break, ideographic and em spaces
      {"\u2028x\u0085", "\u2028x\u0085", "x"},
      {" \r\n ", "\r\n", ""},
      {"", "", ""},
      {kDecomposedE + " ", kDecomposedE, kDecomposedE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimBlanks(c.in), c.blanks) << c.in;
    EXPECT_EQ(trimWhitespace(c.in), c.whitespace) << c.in;
  }
}

// ASCII is answered without ICU's tables: each character trims as ICU's blank and white
// space properties say, alone, inside ASCII text and beside a non-ASCII letter.
TEST(TextTrim, AsciiBlanksAndWhiteSpaceAreIcus) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string one(1, static_cast<char>(c));
    const bool blank = u_isblank(c), white = u_isUWhiteSpace(c);
    for (const std::string& word : {std::string("a"), std::string("\u00E9")}) {
      const std::string text = one + word + one;
      EXPECT_EQ(trimBlanks(text), blank ? word : text) << c;
      EXPECT_EQ(trimWhitespace(text), white ? word : text) << c;
    }
    EXPECT_EQ(trimBlanks(one).empty(), blank) << c;
    EXPECT_EQ(trimWhitespace(one).empty(), white) << c;
  }
}

TEST(TextSplit, SplitsOnLiteralsLinesAndWords) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split("a|b||c", "|"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(split("a|b||c|", "|", true), (V{"a", "b", "c"}));
  EXPECT_EQ(split("a::b", "::"), (V{"a", "b"}));
  EXPECT_EQ(split("", ","), (V{""}));
  EXPECT_EQ(split("", ",", true), V{});
  EXPECT_EQ(split("abc", ""), (V{"abc"}));
  EXPECT_EQ(split("\u00E9\u2192\u00E8", "\u2192"), (V{"\u00E9", "\u00E8"}));

  EXPECT_EQ(splitLines("a\nb\r\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(splitLines("a\n\nb\n"), (V{"a", "", "b", ""}));
  EXPECT_EQ(splitLines(""), (V{""}));

  EXPECT_EQ(splitWords("  one\ttwo\n three\u00A0four\u3000 "), (V{"one", "two", "three", "four"}));
  EXPECT_EQ(splitWords(" \n "), V{});
  EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(join({}, ", "), "");
}

TEST(TextSearch, LiteralHelpers) {
  EXPECT_TRUE(startsWith("lumo.flag", "lumo."));
  EXPECT_FALSE(startsWith("lum", "lumo"));
  EXPECT_TRUE(endsWith("file.json", ".json"));
  EXPECT_TRUE(contains("a\u00E9b", "\u00E9"));
  EXPECT_EQ(replaceAll("a-b-c", "-", "--"), "a--b--c");
  EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

TEST(TextSearch, SingleLineTurnsEveryLineBreakIntoOneBlank) {
  EXPECT_EQ(singleLine("a\r\nb\nc\rd\ve\ff\u0085g\u2028h\u2029i"), "a b c d e f g h i");
  EXPECT_EQ(singleLine("plain"), "plain");
}

TEST(TextSearch, WithoutControlsKeepsOnlyTabAndLineFeed) {
  const std::string controls = std::string("a\x1B[2Jb\x07") + "c" + '\0' + "d\re\tf\ng\x7F";
  EXPECT_EQ(withoutControls(controls), "a\uFFFD[2Jb\uFFFDc\uFFFDd\uFFFDe\tf\ng\x7F");
  EXPECT_EQ(withoutControls("Café \u00A0plain"), "Café \u00A0plain");
}

TEST(TextSearch, WithoutModelControlsDropsEscapesAndControlsWhole) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"\x1B[31mred\x1B[0m text\x07", "red text"},
      {"title\x1B]0;pwned\x07 after", "title after"},
      {"osc\x1B]8;;http://x\x1B\\link", "osclink"},
      {"reset\x1B"
       "c done",
       "reset done"},
      {std::string("nul\0in", 6) + "\x7F\x01\x1F", "nulin"},
      {"lines\r\nand\rmore\n\ttab", "lines\nand\nmore\n\ttab"},
      {"c1\u009B2Jcsi \u0085nel", "c12Jcsi nel"},
      {"Café \u00A0déjà vu \u00BF", "Café \u00A0déjà vu \u00BF"},
      {"cut short \x1B[12", "cut short "},
      {"bad \xFF utf8", "bad \uFFFD utf8"},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutModelControls(c.in), c.out) << c.in;
}

TEST(TextSearch, BoundedModelTextDropsWhatHidesOrReordersAndKeepsItsBound) {
  struct Case {
    std::string name, in;
    Lines lines;
    std::size_t max;
    std::string out;
  };
  const std::string englandFlag =
      "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F";
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::vector<Case> cases = {
      {"override", "Pay \u202Ecod.exe\u202C now", Lines::one, 100, "Pay cod.exe now"},
      {"embeddings and isolates", "\u202Aa\u202Bb\u202Dc\u2066d\u2067e\u2068f\u2069g\u202C",
       Lines::one, 100, "abcdefg"},
      {"marks and hidden", "\u200Ex\u200F\u061Cy\u200B\u2060z\uFEFF\u2062\u206A\uFFF9w", Lines::one,
       100, "xyzw"},
      {"tags hide text", "ok\U000E0001\U000E0069\U000E0067\U000E006E", Lines::one, 100, "ok"},
      {"a flag and joiners stay", englandFlag + family + "\u0928\u094D\u200D", Lines::one, 100,
       englandFlag + family + "\u0928\u094D\u200D"},
      {"C0 on one line",
       "a\x01"
       "b\tc\nd\r\ne\u2028f",
       Lines::one, 100, "ab c d e f"},
      {"C0 over many lines",
       std::string("a\x01"
                   "b\tc\nd\0e",
                   9),
       Lines::many, 100, "ab\tc\nde"},
      {"cut by characters", "e\u0301e\u0301e\u0301", Lines::one, 2, "e\u0301e\u0301"},
      {"plain text untouched", "Caf\u00E9 \u05E9\u05DC\u05D5\u05DD", Lines::one, 100,
       "Caf\u00E9 \u05E9\u05DC\u05D5\u05DD"},
  };
  for (const auto& c : cases) EXPECT_EQ(boundedModelText(c.in, c.max, c.lines), c.out) << c.name;

  // A reply the size of a whole model output: cut to its bound without walking all of it.
  const std::string huge(4u << 20, 'x');
  EXPECT_EQ(boundedModelText(huge, 10, Lines::many), std::string(10, 'x'));
}

}  // namespace
}  // namespace lumo::text

namespace lumo::text {
namespace {

// The bidi level ICU's algorithm gives the paragraph and the UTF-16 unit at `at` of `s`.
std::pair<int, int> bidiLevels(const std::string& s, std::string_view at) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  const int index = u.indexOf(icu::UnicodeString::fromUTF8(at));
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  ubidi_setPara(bidi, u.getBuffer(), u.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
  const int paragraph = ubidi_getParaLevel(bidi);
  const int level = index < 0 ? -1 : ubidi_getLevelAt(bidi, index);
  ubidi_close(bidi);
  return {paragraph, level};
}

TEST(TextBidi, ARightToLeftNameSetInTheAppsLineKeepsTheLineAndItsFiguresInOrder) {
  struct Case {
    const char* name;
    bool isolated;
  };
  const Case cases[] = {
      {"نورفال", true},          // Arabic
      {"تالسن للطاقة", true},    // Arabic, two words
      {"دار النشر 2", true},     // Arabic ending in a figure
      {"שירותי ענן", true},      // Hebrew
      {"ـ«كويلمار»", true},      // neutral marks before the first letter
      {"Norvale", false},        // Latin
      {"Acme & Co", false},      // Latin with a neutral
      {"Maplecrest مصر", true},  // Latin first, Arabic last
      {"東京デザイン", false},   // CJK
      {"2026", false},           // figures only
      {"", false},               // nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = isolatedIfRightToLeft(c.name);
    EXPECT_EQ(shown, c.isolated ? "\u2068" + std::string(c.name) + "\u2069" : c.name);
    // As the week card and the call card set it: the name first, or inside, then figures.
    for (const std::string& line :
         {shown + " \u00b7 34m \u2014 caught 3", "Fri \u00b7 " + shown + " \u00b7 34m"}) {
      const auto [paragraph, figures] = bidiLevels(line, "34m");
      EXPECT_EQ(paragraph, 0) << "the line reads left to right";
      EXPECT_EQ(figures, 0) << "34m stays in the line's run, after the name";
    }
  }
  // The faults the isolate mends, both hard checks: a bare Arabic name first gives the line
  // its direction, and one inside carries the figures after it into its run.
  EXPECT_EQ(bidiLevels("نورفال \u00b7 34m", "34m").first, 1);
  EXPECT_NE(bidiLevels("Fri \u00b7 نورفال \u00b7 34m", "34m").second, 0);
}

}  // namespace
}  // namespace lumo::text
