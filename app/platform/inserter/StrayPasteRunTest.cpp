#include "app/platform/inserter/StrayPasteRun.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

// Where a paste into an element that told no text change sits, read from the element: the
// run found and how its undo is seen, or nothing where the read does not show that paste.
TEST(StrayPasteRun, FindsTheReplyOnlyWhereTheElementShowsItsPaste) {
  struct Case {
    std::string name, text;
    int caret;
    std::string reply;
    std::optional<StrayPasteRun> found;
  };
  const std::string wave = "\U0001F44B";  // two UTF-16 units, one scalar
  const std::vector<Case> cases = {
      {"at the end", "flights see you", 15, " see you",
       StrayPasteRun{7, 8, "flights", std::nullopt}},
      {"mid text", "Dear see you Ana", 12, " see you",
       StrayPasteRun{4, 8, "Dear Ana", std::nullopt}},
      {"whole field", "ok", 2, "ok", StrayPasteRun{0, 2, "", std::nullopt}},
      {"accented, scalars", "caf\u00e9 \u00e0 9", 8, " \u00e0 9",
       StrayPasteRun{4, 4, "caf\u00e9", std::nullopt}},
      {"emoji, scalar offsets", wave + " hi " + wave, 6, " " + wave,
       StrayPasteRun{4, 2, wave + " hi", std::nullopt}},
      {"emoji, UTF-16 offsets", "hi " + wave + wave, 7, wave,
       StrayPasteRun{5, 2, "hi " + wave, std::nullopt}},
      // A contenteditable element keeps the space at the run's edge as a no-break one.
      {"no-break space for a space", "\u00A0see youDear Ana,", 8, " see you",
       StrayPasteRun{0, 8, "Dear Ana,", std::nullopt}},
      // The text left as it was before the paste, the caret past it by the reply.
      {"stale text", "flights", 15, " see you", StrayPasteRun{7, 8, std::nullopt, 7}},
      {"stale masked text", "\u2022\u2022\u2022\u2022", 12, " see you",
       StrayPasteRun{4, 8, std::nullopt, 4}},
      {"stale, UTF-16 reply", "hi", 4, wave, StrayPasteRun{2, 2, std::nullopt, 2}},
      // Not the paste.
      {"reply not before the caret", "flights see you", 7, " see you", std::nullopt},
      {"no reply", "flights", 7, " see you", std::nullopt},
      {"caret past the end by another length", "flights", 12, " see you", std::nullopt},
      {"masked run of the reply's length", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022", 8,
       " see you", std::nullopt},
      {"no caret", "flights see you", -1, " see you", std::nullopt},
      {"empty reply", "flights", 7, "", std::nullopt},
      {"caret inside a character", wave, 1, "x", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrayPasteRun::find(c.text, c.caret, c.reply), c.found) << c.name;
}

// A run an element shows is the reply typed, its spaces perhaps as no-break ones; nothing
// else passes for it.
TEST(StrayPasteRun, TellsTheReplyAsAnElementShowsIt) {
  struct Case {
    std::string shown, reply;
    bool typed;
  };
  const std::vector<Case> cases = {
      {" see you", " see you", true},
      {"\u00A0see you", " see you", true},
      {"\u00A0see\u00A0you\u00A0", " see you ", true},
      {"caf\u00e9\u00A0\u00A0ok", "caf\u00e9  ok", true},
      {"\u00A0ok", "\u00A0ok", true},
      {" ok", "\u00A0ok", true},
      {"see you", " see you", false},
      {"\u00A0see  you", " see you", false},
      {"\u2022\u2022\u2022", "abc", false},
      {"", " ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrayPasteRun::typedAs(c.shown, c.reply), c.typed) << c.shown << " / " << c.reply;
}

}  // namespace
}  // namespace lumo
