/*
 * Checks the duplicate rule in the order it is built: token sets from normalize, then similar on
 * bare sets, then verdicts against a list. normalize reaches its tokens by several routes that
 * must agree, so two tests compare a text with the same text made to take the regular expressions.
 * The verdict cases run through both the plain classify and the Index, which must give the same
 * answer. The last test covers an Index that grows between lookups.
 */
#include "kit/memory/CommitmentDedup.hpp"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

namespace lumo {
namespace {

using Tokens = CommitmentDedup::TokenSet;
using Verdict = CommitmentDedup::Verdict;

// The due date is separate from any "(due …)" in the description: normalize drops the latter and
// the verdict reads only dueDate, so a case about dates has to pass `due`.
StoredCommitment commitment(std::string description, std::string direction = "i_owe",
                            std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = "test";
  return c;
}

// Verdicts compare by alternative and content, so kUpdate matches only when the field name is
// "dueDate" too.
const Verdict kNew{Verdict::New{}};
const Verdict kDuplicate{Verdict::Duplicate{}};
const Verdict kUpdate{Verdict::Update{"dueDate"}};

// "cotización" shows the cut at a letter beyond ASCII: "ó" splits it into "cotizaci" and "n", and
// the single character is dropped. "(duet concert)" vanishes whole because "(due" is matched
// without a word boundary.
TEST(CommitmentDedup, NormalizesToContentWords) {
  const std::vector<std::pair<std::string, Tokens>> cases = {
      {"Send the invoice to the client by Friday (due 2026-07-03)", {"send", "invoice", "client"}},
      {"Email the client about the Q3 deck", {"email", "client", "about", "q3", "deck"}},
      {"We’ll follow up next week", {"follow", "up"}},
      {"We'll follow up next week", {"follow", "up"}},
      {"Revisar la cotización", {"revisar", "la", "cotizaci"}},
      {"Send weekly bypass thistle report (Due Friday) (due",
       {"send", "weekly", "bypass", "thistle", "report"}},
      {"The 2026-07-03 to a i by EOD", {}},
      {"", {}},
      // A due parenthetical runs to the first closing parenthesis, across line breaks
      // and other parentheses; one that never closes is only words and punctuation.
      {"Call(due)Ana", {"call", "ana"}},
      {"(due (due x) send report", {"send", "report"}},
      {"(DUE\nfriday)\ncall ana (due", {"call", "ana"}},
      {") send (due report (due", {"send", "report"}},
      {"(duet concert) book tickets", {"book", "tickets"}},
      {"send (due x) deck (due y)) slides", {"send", "deck", "slides"}},
  };
  for (const auto& [text, tokens] : cases)
    EXPECT_EQ(CommitmentDedup::normalize(text), tokens) << text;
}

// ASCII text takes a one-pass tokenizer, other text the expressions: a trailing Cyrillic
// word sends the same text down the second road, which must give the same tokens.
TEST(CommitmentDedup, AsciiTextNormalizesAsTheExpressionsDo) {
  // Underscores are word characters while due words and dates are looked for, and separators only
  // afterwards: "by_friday" is no due word and yields "by" and "friday". Likewise "2026-07-03x" is
  // no date and yields "2026", "07" and "03x", while "2026-07-03-04" loses its date and keeps
  // "04".
  const std::vector<std::string> cases = {
      "Send the invoice to the client by Friday (due 2026-07-03)",
      "ship by_friday and on-call_list 2026-07-03x x2026-07-03 _2026-07-03",
      "2026-07-03 2026-07-031 2026-07-03-04 1999-1-01 12345-06-07 on2026-07-03",
      "review__the__deck_ _by_ __ due-today, next.week; monday!tuesday 42 a1 b_c",
      "(due (due x) send report) (due",
      "by before on due eod cob today tomorrow monday tuesday wednesday thursday friday "
      "saturday sunday next this week bye onward weekly fridays thisweek to do",
      "",
      "   ",
      "send\tdeck\n\"quoted\" [bracketed] {curly} <angled> ~tilde~ `tick` |pipe|",
      // Upper case, lowered word by word when nothing needs blanking.
      "Send The DECK By FRIDAY (Due Monday (DUE",
      "ON2026-07-03 2026-07-03X Due_Today REVIEW__The Q3_Deck NEXT.Week (DuE x) Call",
  };
  // The Cyrillic letter is blanked by the last expression, so it adds no token of its own. The
  // space before it matters: joined to a final "friday" or date, it would stop that from being a
  // whole word.
  for (const auto& text : cases) {
    EXPECT_EQ(CommitmentDedup::normalize(text), CommitmentDedup::normalize(text + " \u0436"))
        << text;
  }
}

// Text whose code points beyond ASCII the tokenizer can stand for (a page's object
// characters, dashes, quotes, signs, accented letters, kana and ideographs) takes it too;
// every code point, between words, due words, dates and underscores, gives what the
// expressions give (a trailing Cyrillic word sends the text down their road).
TEST(CommitmentDedup, TextWithSeparatorsBeyondAsciiNormalizesAsTheExpressionsDo) {
  std::vector<std::string> texts = {
      "Paragraph\uFFFC\uFFFCby Friday \u2014 send the \u201Cdeck\u201D\u2026 2026-07-03\u00A0ok",
      "\u2022 review\u2013deck \u20AC1.200 \u2192 2026-07-03\u00BBnext\u00ABweek \U0001F600due",
      "Revisar la cotizaci\u00F3n con Ana N\u00FA\u00F1ez \u00E9by by\u00E9 2026-07-03\u00E9 "
      "caf\u00E9",
      "\u00C9T\u00C9 \u00DCber \u00DFtra\u00DFe \u00AA\u00BA\u00B5 \u65E5\u672C\u8A9E\u3067due"};
  for (UChar32 c = 0x80; c <= 0x1FFFF; ++c) {
    // Surrogates have no UTF-8 form. The ideographs are one range in kLetters, sampled by the
    // Japanese text above.
    if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0x4E00 && c <= 0x9FFF)) continue;
    std::string one;
    icu::UnicodeString(c).toUTF8String(one);
    // A blank and a letter give different sets here, so a code point in the wrong table shows up.
    // As a blank it leaves only "deck"; as a letter it shields the due word and the date, giving
    // "by", "2026", "07", "03" and "deck".
    texts.push_back("a" + one + "by" + one + "2026-07-03" + one + "x_" + one + "Deck" + one);
  }
  for (const auto& text : texts) {
    // Stops at the first mismatch, as one wrong range could otherwise fail for thousands of code
    // points.
    ASSERT_EQ(CommitmentDedup::normalize(text), CommitmentDedup::normalize(text + " \u0436"))
        << text;
  }
}

// Either measure is enough: the first pair has a Jaccard index of 2/5 but an overlap of 2/2. The
// pair sharing three of five words in total sits exactly on 0.6, which counts as similar.
TEST(CommitmentDedup, SimilarByJaccardOrOverlap) {
  const std::vector<std::tuple<Tokens, Tokens, bool>> cases = {
      {{"send", "report"}, {"send", "quarterly", "report", "board", "slides"}, true},
      {{"send", "invoice", "client"}, {"send", "revised", "invoice", "client"}, true},
      {{"call", "client"}, {"email", "client", "about", "renewal"}, false},
      {{"a1", "a2", "a3", "b1", "b2"}, {"a1", "a2", "a3", "c1", "c2"}, false},
      {{"a1", "a2", "a3", "b1"}, {"a1", "a2", "a3", "c1"}, true},
      {{}, {}, false},
      {{}, {"send"}, false},
  };
  for (const auto& [a, b, expected] : cases) {
    EXPECT_EQ(CommitmentDedup::similar(a, b), expected);
    EXPECT_EQ(CommitmentDedup::similar(b, a), expected);
  }
  // 17 shared words against a set of 20: overlap exactly 0.85.
  Tokens small, large;
  for (int i = 0; i < 20; ++i) small.insert("w" + std::to_string(i));
  for (int i = 0; i < 17; ++i) large.insert("w" + std::to_string(i));
  // The union is 20 + 37 - 17 = 40, so the Jaccard index is 0.425 and the overlap alone decides.
  for (int i = 0; i < 20; ++i) large.insert("x" + std::to_string(i));
  EXPECT_TRUE(CommitmentDedup::similar(small, large));
  // One more unshared word lowers the overlap to 17/21, about 0.81.
  small.insert("w99");
  EXPECT_FALSE(CommitmentDedup::similar(small, large));
}

TEST(CommitmentDedup, ClassifiesAgainstTheFirstSimilarEntry) {
  struct Case {
    std::string name;
    StoredCommitment candidate;
    std::vector<StoredCommitment> existing;
    Verdict expected;
  };
  const auto invoice = commitment("Send the invoice to the client");
  // In "the earlier entry decides" the second entry has no due date and would give an update, so
  // the case fails if the search goes past the first similar entry. In the last case both token
  // sets are empty, and an empty set matches nothing, not even identical text.
  const std::vector<Case> cases = {
      {"empty list", invoice, {}, kNew},
      {"other direction",
       invoice,
       {commitment("Send the invoice to the client", "they_owe")},
       kNew},
      {"no due date",
       invoice,
       {commitment("send invoice client", "i_owe", "2026-07-03")},
       kDuplicate},
      {"adds a due date",
       commitment("Send the invoice to the client (due 2026-07-03)", "i_owe", "2026-07-03"),
       {invoice},
       kUpdate},
      {"same due date",
       commitment("Send invoice to client", "i_owe", "2026-07-03"),
       {commitment("send the invoice", "i_owe", "2026-07-03")},
       kDuplicate},
      {"other due date",
       commitment("Send invoice to client", "i_owe", "2026-07-03"),
       {commitment("send the invoice", "i_owe", "2026-07-10")},
       kUpdate},
      {"due texts compared raw",
       commitment("Send invoice to client", "i_owe", "July 3"),
       {commitment("send the invoice", "i_owe", "2026-07-03")},
       kUpdate},
      {"the earlier entry decides",
       commitment("Send invoice to client", "i_owe", "2026-07-03"),
       {commitment("send invoice", "i_owe", "2026-07-03"), commitment("send the invoice")},
       kDuplicate},
      {"only stop words is always new",
       commitment("I'll be on it by EOD"),
       {commitment("I'll be on it by EOD")},
       kNew},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommitmentDedup::classify(c.candidate, c.existing), c.expected) << c.name;
    EXPECT_EQ(CommitmentDedup::Index(c.existing).classify(c.candidate), c.expected) << c.name;
  }
}

TEST(CommitmentDedup, IndexSeesEntriesAddedLater) {
  CommitmentDedup::Index index({commitment("Call the client about renewal", "they_owe")});
  const auto deck = commitment("Email the Q3 deck to Ana");
  // Shares no word with the stored entry, so no comparison takes place. Classifying does not store
  // the candidate; only add does, hence the size of 2 at the end.
  EXPECT_TRUE(index.classify(deck).isNew());
  index.add(deck);
  EXPECT_EQ(index.classify(commitment("email Q3 deck Ana", "i_owe", "2026-07-10")), kUpdate);
  EXPECT_EQ(index.classify(commitment("Call the client about renewal", "they_owe")), kDuplicate);
  EXPECT_EQ(index.size(), 2u);
}

}  // namespace
}  // namespace lumo
