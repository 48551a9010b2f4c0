/*
 * Checks the two halves of an undo: whether the typed text may be taken back at all, which
 * compares NFC forms by character, and where the added run sits, which compares the bytes as given
 * and reports scalars.
 */
#include "kit/hands/InsertUndo.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using D = InsertUndo::Decision;

TEST(InsertUndoDecide, RestoresOnlyASingleSplice) {
  struct Case {
    std::string name;
    std::optional<std::string> prior;
    std::string inserted;
    std::optional<std::string> current;
    D expected;
  };
  const std::string letter = "Dear Ana,\nBest,\nBo";
  // "self-overlapping" has a single fit: prefix and suffix allow offsets 0 to 2 in "baba", and
  // "ab" occurs only at 1, between "b" and "a". "combining mark merges" fails on the count: the
  // accent joins the "e", so the field has fewer characters than prior and inserted together.
  const std::vector<Case> cases = {
      {"at the end", "Hi,", "\nThanks!", "Hi,\nThanks!", D::restore("Hi,")},
      {"in the middle", letter, "Sure thing.\n", "Dear Ana,\nSure thing.\nBest,\nBo",
       D::restore(letter)},
      {"empty prior", std::nullopt, "Hello", "Hello", D::restore("")},
      {"self-overlapping", "ba", "ab", "baba", D::restore("ba")},
      {"edited after", "Hi,", " yes", "Hi, yes and more",
       D::refuse("the field changed since Lumo typed")},
      {"rearranged", "ab", "cd", "acbd", D::refuse("the field changed since Lumo typed")},
      {"already gone", "Hi,", " yes", "Hi,", D::refuse("what Lumo typed is already gone")},
      {"unreadable", "Hi,", " yes", std::nullopt, D::refuse("the field can't be read anymore")},
      {"nothing inserted", "Hi,", "", "Hi,", D::refuse("nothing was inserted")},
      {"combining mark merges", "e", "\u0301x", "e\u0301x",
       D::refuse("the field changed since Lumo typed")},
      {"NFD field", "Caf\u00E9", " ok", "Cafe\u0301 ok", D::restore("Caf\u00E9")},
      {"skin-toned emoji", "a", "👋🏽", "a👋🏽", D::restore("a")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertUndo::decide(c.prior, c.inserted, c.current), c.expected) << c.name;
  }
}

TEST(InsertUndoSplice, LongRepetitiveFields) {
  const std::string prior(20000, 'a');
  // Nearly all of the inserted text matches the field at nearly every offset, which would make a
  // naive search compare about 2000 bytes again and again.
  const std::string inserted = std::string(1999, 'a') + "b";
  for (std::size_t at : {std::size_t{0}, std::size_t{7000}, prior.size()}) {
    const std::string current = prior.substr(0, at) + inserted + prior.substr(at);
    EXPECT_TRUE(InsertUndo::isSingleSplice(prior, inserted, current)) << at;
  }
  // Same total length as a real splice, and its first 20000 bytes equal prior, so the length and
  // prefix checks pass and only the search for the inserted text can refuse it.
  EXPECT_FALSE(InsertUndo::isSingleSplice(prior, inserted, std::string(21999, 'a') + "c"));
}

TEST(InsertUndoSpan, FindsTheTypedRunInScalars) {
  using Span = InsertUndo::Span;
  struct Case {
    std::string name, prior, current;
    std::optional<Span> expected;
  };
  const std::vector<Case> cases = {
      {"at the end", "Dear Ana,", "Dear Ana, Hi", Span{9, 3}},
      {"at the start", "Ana", "Hi Ana", Span{0, 3}},
      {"in the middle after non-ASCII", "Jos\u00e9 \u2014 ok", "Jos\u00e9 \u2014 \U0001F44B ok",
       Span{7, 2}},
      {"into an empty field", "", "\u0645\u0631\u062D\u0628\u0627", Span{0, 5}},
      {"ambiguous repeats keep to whole scalars", "\u00e9\u00e9", "\u00e9\u00e9\u00e9", Span{2, 1}},
      {"a byte run splitting a scalar is moved to a boundary", "\u00e9", "\u00e8\u00e9",
       Span{0, 1}},
      {"an edit elsewhere", "Dear Ana,", "Dear Bob, Hi", std::nullopt},
      {"nothing added", "Dear Ana,", "Dear Ana,", std::nullopt},
      {"shorter", "Dear Ana,", "Dear", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InsertUndo::insertedSpan(c.prior, c.current), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace lumo
