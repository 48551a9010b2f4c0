/*
 * Pins what the review model derives from a draft and its flags: marks in both encodings, notes,
 * labels, box height and the edit state. Models are built from literals, and where marks matter
 * `marked` cuts the draft at their byte offsets, so a wrong offset shows up as wrong text.
 */
#include "kit/ui-models/DraftReviewModel.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Kind = SuppressGrounding::Kind;
using Flag = SuppressGrounding::Flag;

std::vector<std::string> marked(const DraftReviewModel& m) {
  std::vector<std::string> out;
  for (const auto& mark : m.marks())
    out.push_back(m.body().substr(mark.begin, mark.end - mark.begin));
  return out;
}

TEST(DraftReviewModel, MarksEveryOccurrenceIgnoringCase) {
  const DraftReviewModel m("Invoice 42 is late. invoice 42 again, INVOICE 42!", "Acme",
                           {{Kind::entity, "invoice 42"}});
  EXPECT_EQ(marked(m), (std::vector<std::string>{"Invoice 42", "invoice 42", "INVOICE 42"}));
}

TEST(DraftReviewModel, MarksCountBothUtf8AndUtf16) {
  const DraftReviewModel m(
      "\u00c9t\u00e9 \U0001F600 Caf\u00e9 caf\u00c9", "Acme",
      {{Kind::entity, "caf\u00e9"}, {Kind::instructionArtifact, "rule-1"}, {Kind::url, ""}});
  // É matches é, so case is ignored beyond ASCII too; the artifact and the empty url add no mark.
  EXPECT_EQ(marked(m), (std::vector<std::string>{"Caf\u00e9", "caf\u00c9"}));
  ASSERT_EQ(m.marks().size(), 2u);
  // The first word and its space take units 0 to 3, the emoji 4 and 5, the next space 6.
  EXPECT_EQ(m.marks()[0].begin16, 7u) << "the emoji counts two UTF-16 units";
  EXPECT_EQ(m.marks()[0].end16, 11u);
}

TEST(DraftReviewModel, NotesDropShorterSpansAndRepeats) {
  const DraftReviewModel m("Invoice 42 per invoice.", "Acme",
                           {{Kind::entity, "invoice 42"},
                            {Kind::entity, "Invoice"},
                            {Kind::instructionArtifact, "a"},
                            {Kind::instructionArtifact, "b"}});
  // The two artifacts have different texts but yield the same sentence, so the repeat check keeps
  // one.
  EXPECT_EQ(m.notes(), (std::vector<std::string>{"couldn't confirm: invoice 42",
                                                 "couldn't confirm: a command-like phrase"}));
  // The first two marks overlap: each flag is searched for on its own over the whole draft.
  EXPECT_EQ(marked(m), (std::vector<std::string>{"Invoice 42", "Invoice", "invoice"}))
      << "the shorter text still marks";
  EXPECT_EQ(m.accessibilityLabel(),
            "Check this draft before Lumo types it. couldn't confirm: invoice 42. couldn't "
            "confirm: Invoice. couldn't confirm: a command-like phrase. couldn't confirm: a "
            "command-like phrase. Type it, Edit, or cancel.");
}

TEST(DraftReviewModel, ShowsSixNotesAndCountsTheRest) {
  std::vector<Flag> flags;
  for (int i = 0; i < 8; ++i) flags.push_back({Kind::amount, "$" + std::to_string(i) + "00"});
  // None of the amounts occurs in "body", so notes depend on the flags alone and not on a mark
  // being found. Eight distinct notes leave two beyond the six shown.
  const DraftReviewModel m("body", "Acme", flags);
  EXPECT_EQ(m.shownNotes().size(), 6u);
  EXPECT_EQ(m.moreLabel(), "+2 more to check");
  EXPECT_EQ(DraftReviewModel("body", "Acme", {}).moreLabel(), "");
  EXPECT_EQ(m.subtitle(),
            "Lumo couldn't confirm the marked bits from Acme's memory \u2014 approve, edit, or "
            "cancel.");
}

TEST(DraftReviewModel, BoxHeightIsClamped) {
  // 15.2 rounds up to 16 and gets 24 of padding; the 40 is raised to 44. 60.1 gives 61 + 24 = 85.
  EXPECT_EQ(DraftReviewModel::boxHeight(15.2), 44);
  EXPECT_EQ(DraftReviewModel::boxHeight(60.1), 85);
  EXPECT_EQ(DraftReviewModel::boxHeight(4000), 220);
}

TEST(DraftReviewModel, EditingIsOneWay) {
  DraftReviewModel m("body", "Acme", {});
  EXPECT_FALSE(m.editing());
  m.beginEdit();
  EXPECT_TRUE(m.editing());
}

}  // namespace
}  // namespace lumo
