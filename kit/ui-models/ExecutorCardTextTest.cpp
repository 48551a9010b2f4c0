/*
 * Checks the executor card's wording by comparing whole strings, separators and dashes included,
 * so a change of punctuation fails here as well as a change of words. The first test covers paths
 * and the effect line built from them; the second covers tiers, the dry-run texts and the replay
 * rows.
 */
#include "kit/ui-models/ExecutorCardText.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(ExecutorCardText, HomeIsAbbreviatedOnlyForItselfAndBelow) {
  struct Case {
    std::string path, home, shown;
  };
  // The path /home/bobby/src starts with the same characters as /home/bob but is a sibling folder,
  // so it stays whole. A trailing slash on the home changes nothing, and a root home shortens no
  // path.
  const std::vector<Case> cases = {
      {"/home/bob", "/home/bob", "~"},
      {"/home/bob/src/app", "/home/bob", "~/src/app"},
      {"/home/bobby/src", "/home/bob", "/home/bobby/src"},
      {"/srv/data", "/home/bob", "/srv/data"},
      {"/home/bob/x", "/home/bob/", "~/x"},
      {"/etc", "/", "/etc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExecutorCardText::abbreviateHome(c.path, c.home), c.shown) << c.path;
  ExecutorPreview::Line line{"git status", "/home/bob", "lists changes", true, ActionTier::t0};
  EXPECT_EQ(ExecutorCardText::effectLine(line, "/home/bob"), "\u2192 lists changes  \u00b7  in ~");
  // The writes part appears only once it is set, and a path outside the home is shown in full.
  line.writes = "/srv/other/.git/config";
  EXPECT_EQ(ExecutorCardText::effectLine(line, "/home/bob"),
            "\u2192 lists changes  \u00b7  in ~  \u00b7  writes /srv/other/.git/config");
}

TEST(ExecutorCardText, BadgesNotesAndReplayRows) {
  EXPECT_EQ(ExecutorCardText::tierPill(ActionTier::t3).text, "T3 \u00b7 token");
  EXPECT_EQ(ExecutorCardText::tierPill(ExecutorCardText::rowTier(7)).text, "T2 \u00b7 reversible");
  EXPECT_EQ(ExecutorCardText::subtitle("Acme"),
            "Dry run \u2014 nothing has changed yet \u00b7 Acme");
  // With no lines the preview falls to the lowest tier and counts as reversible.
  ExecutorPreview empty{"t", "Tidy the repo", "Removes merged branches", {}};
  EXPECT_EQ(empty.tier(), ActionTier::t0);
  EXPECT_EQ(ExecutorCardText::reversibleNote(empty.reversible()),
            "Reversible \u2014 you can undo this afterwards.");
  EXPECT_EQ(ExecutorCardText::dryRunLabel(empty),
            "Tidy the repo. Dry run. Removes merged branches. Run it, or cancel.");

  ExecutorReplayModel model;
  model.doneCount = 2;
  model.pausedReason = "the screen is shared";
  // The count comes from the model itself, so only the pause prefix is pinned here.
  EXPECT_EQ(ExecutorCardText::countLine(model),
            "Paused \u2014 the screen is shared \u00b7 " + model.countLine());
  EXPECT_TRUE(ExecutorCardText::countLineWarns(model));
  ExecutorReplayModel::Row failed;
  failed.summary = "push the branch";
  failed.space = "acme";
  failed.status = ExecutorReplayModel::Row::Status::failed;
  const auto text = ExecutorCardText::rowText(failed);
  EXPECT_EQ(text.glyph, "\u2715");
  EXPECT_EQ(text.textColor, PaletteColor::amber);
  EXPECT_EQ(text.text, "push the branch \u00b7 acme");
}

}  // namespace
}  // namespace lumo
