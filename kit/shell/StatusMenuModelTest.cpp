/*
 * Pins the texts and priorities of the tray mark and status menu with tables of states, then runs
 * the staged count against real workspaces in temporary folders. The text tests call functions of
 * their arguments alone, so their rows are independent. The staged count is different: it keeps
 * one cache and two running counters for the whole process, so those tests depend on the order of
 * their steps and measure the counters as differences.
 */
#include "kit/shell/StatusMenuModel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"

namespace lumo {
namespace {

// Most rows set two or more facts at once, because a row with a single fact could not show which
// of them glyph() tests first.
TEST(StatusMenuModel, GlyphFollowsTheFirstStateThatHolds) {
  struct Case {
    StatusState state;
    StatusGlyph glyph;
  };
  // Reading outranks drafting when both are in flight, a slow model outranks reading, and an error
  // outranks the slow model. The first row sets an error, two reads and three ready items, and
  // blinded still wins with an empty badge.
  const std::vector<Case> cases = {
      {{.blinded = true, .eyeError = true, .distillInFlight = 2, .readyCount = 3},
       {"eye.slash", "Lumo blinded", "", "Lumo is blinded — Resume watching in its menu"}},
      {{.eyeError = true, .distillInFlight = 1},
       {"eye.slash", "Lumo hit an error", "!", "Something didn't complete — open the menu"}},
      {{.distillInFlight = 1, .draftInFlight = 1},
       {"eye.trianglebadge.exclamationmark", "Lumo reading your day", "", "Reading your day…"}},
      {{.draftInFlight = 1}, {"eye", "Lumo drafting a reply", "…", "Writing your reply…"}},
      // Issue 91: a call waiting on a slow model shows on the mark and its tooltip.
      {{.distillInFlight = 1, .slowModel = "The local model is slow to answer — still waiting."},
       {"eye", "Lumo waiting for a slow model", "…",
        "The local model is slow to answer — still waiting."}},
      {{.eyeError = true, .slowModel = "The model is slow to answer — still waiting."},
       {"eye.slash", "Lumo hit an error", "!", "Something didn't complete — open the menu"}},
      {{.readyCount = 0}, {"eye", "Lumo watching", "", "Lumo is watching"}},
      {{.readyCount = 3}, {"eye", "Lumo watching", "", "3 ready for you"}},
      {{.blinded = true, .waitingForKeyring = true},
       {"eye.slash", "Lumo blinded", "", "Lumo is blinded — Resume watching in its menu"}},
      {{.eyeError = true, .readyCount = 2, .waitingForKeyring = true},
       {"eye.slash", "Lumo waiting for the keyring", "!",
        "Lumo is waiting for the keyring — nothing is written or sent"}},
  };
  // The index is printed on failure because the rows have no names; it counts from 0.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(StatusMenuModel::glyph(cases[i].state), cases[i].glyph) << "case " << i;
  }
}

// The order differs from the mark's: a call label comes before even blinded, and a failed drafting
// command has no line of its own, as statusLine() does not look at eyeError.
TEST(StatusMenuModel, StatusLinePriority) {
  struct Case {
    StatusState state;
    bool trusted;
    bool featureProvider;
    std::optional<std::string> call;
    std::string line;
  };
  // The second row lacks both trust and a provider and must say deaf, since the Accessibility test
  // comes before the provider test. The keyring row with three ready items lacks both too, and
  // still names the keyring.
  const std::vector<Case> cases = {
      {{.blinded = true}, false, 0, std::nullopt, "Lumo · blinded"},
      {{}, false, 0, std::nullopt, "Lumo · deaf — turn on Accessibility below"},
      {{}, true, false, std::nullopt, "Lumo · brain offline — set the API key in Settings"},
      {{}, true, true, std::nullopt, "Lumo · all clear"},
      {{.readyCount = 3}, true, true, std::nullopt, "Lumo · 3 ready for you"},
      // A model thinking long reads as slow, not as all clear.
      {{.readyCount = 3, .slowModel = "The local model is slow to answer — still waiting."},
       true,
       true,
       std::nullopt,
       "Lumo · The local model is slow to answer — still waiting."},
      {{.blinded = true}, true, true, "● 02:14 · 3 caught", "Lumo · ● 02:14 · 3 caught"},
      // No journal key: never "all clear" while nothing is written and no call is sent.
      {{.waitingForKeyring = true},
       true,
       true,
       std::nullopt,
       "Lumo · waiting for the keyring — nothing is written or sent"},
      {{.readyCount = 3, .waitingForKeyring = true},
       false,
       false,
       std::nullopt,
       "Lumo · waiting for the keyring — nothing is written or sent"},
      {{.blinded = true, .waitingForKeyring = true}, true, true, std::nullopt, "Lumo · blinded"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusMenuModel::statusLine(c.state, c.trusted, c.featureProvider, c.call), c.line);
  }
}

TEST(StatusMenuModel, SpaceLineNamesTheCurrentSpace) {
  // The prefix makes a mapped name differ from its id, so a line that showed the raw "acme" would
  // fail.
  auto display = [](const std::string& id) { return "Space " + id; };
  struct Case {
    bool blinded;
    SwitchDecision prior;
    std::string line;
  };
  // Only a switch, or a stay that holds an id, names a space. An ambiguous decision has candidates
  // but no choice, and a suppressed one must not let its "private" text reach the menu. In the
  // first row blinded returns before the decision is read.
  const std::vector<Case> cases = {
      {true, SwitchDecision::switchTo("acme", 0.9), "Lumo · blinded"},
      {false, SwitchDecision::switchTo("acme", 0.9), "Lumo · Space acme"},
      {false, SwitchDecision::stay("acme"), "Lumo · Space acme"},
      {false, SwitchDecision::stay(std::nullopt), "Lumo · no space"},
      {false, SwitchDecision::ambiguous({"a", "b"}), "Lumo · no space"},
      {false, SwitchDecision::suppressed("private"), "Lumo · no space"},
      {false, SwitchDecision::coldStart(), "Lumo · no space"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusMenuModel::spaceLine(c.blinded, c.prior, display), c.line);
  }
}

TEST(StatusMenuModel, ItemTitlesAndVisibility) {
  EXPECT_EQ(StatusMenuModel::showDayTitle(0), "Show my day");
  EXPECT_EQ(StatusMenuModel::showDayTitle(3), "Show my day (3)");
  EXPECT_EQ(StatusMenuModel::blindItemTitle(true), "Resume watching");
  EXPECT_EQ(StatusMenuModel::blindItemTitle(false), "Blind Lumo");

  // Two separate causes hide the item: here there is no title although Lumo can see, and in the
  // next check there is a title but Lumo is blinded. The title is kept while hidden.
  EXPECT_EQ(StatusMenuModel::recallItem(std::nullopt, false), (OptionalItem{true, ""}));
  EXPECT_EQ(StatusMenuModel::recallItem("Reopen: Acme deck", true),
            (OptionalItem{true, "Reopen: Acme deck"}));
  EXPECT_EQ(StatusMenuModel::recallItem("Reopen: Acme deck", false),
            (OptionalItem{false, "Reopen: Acme deck"}));

  // Only the flag is compared, because updateItem() fills in a title without a version even when
  // there is no update.
  EXPECT_TRUE(StatusMenuModel::updateItem(std::nullopt).hidden);
  EXPECT_EQ(StatusMenuModel::updateItem("0.2.0"),
            (OptionalItem{false, "Update available (0.2.0) → get it"}));
}

TEST(StatusMenuModel, ApiKeyTitleNeverAsksTheKeyringInPreview) {
  // Counts the calls of the key lookup; the title alone could not prove that preview left the
  // keyring unasked.
  int asked = 0;
  auto has = [&] {
    ++asked;
    return true;
  };
  // The preview flag is tested first and ends the condition, so the lookup is not reached even
  // though it would answer true.
  EXPECT_EQ(StatusMenuModel::apiKeyMenuTitle(true, has), "Set Anthropic API key…");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(StatusMenuModel::apiKeyMenuTitle(false, has), "Set Anthropic API key… (configured)");
  EXPECT_EQ(StatusMenuModel::apiKeyMenuTitle(false, [] { return false; }),
            "Set Anthropic API key…");
}

TEST(StatusMenuModel, StagedCountSumsEverySpaceQueue) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.scaffold("ana");
  // Counting before any space exists also starts the watch, so the later count has to notice two
  // folders that were created after it.
  EXPECT_EQ(StatusMenuModel::stagedCount(workspace), 0);
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  workspace.ensureSpace("blue", "Blue", "client", CloudPolicy::redacted);
  const PendingStore pending(workspace, nullptr);
  StoredCommitment item;
  item.description = "send the deck";
  item.direction = "i_owe";
  // The same item twice is two rows: acme gives 2 and blue 1, which makes the 3 expected below.
  pending.stage("acme", {item, item});
  pending.stage("blue", {item});
  pending.stage(std::nullopt, {item});  // the global queue belongs to no space
  EXPECT_EQ(StatusMenuModel::stagedCount(workspace), 3);
}

// Asked each minute at rest on the GUI thread: while no space changed a count looks at no
// space, a change looks at the space it names and decodes its pending file when that
// changed, and the sum is the same as a read of every file.
TEST(StatusMenuModel, StagedCountDecodesOnlyThePendingFilesThatChanged) {
  namespace fs = std::filesystem;
  // The first step expects a whole look, which stagedCount() makes when the spaces folder is not
  // the one it was last asked about.
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.scaffold("ana");
  const PendingStore pending(workspace, nullptr);
  StoredCommitment item;
  item.description = "send the deck";
  item.direction = "i_owe";
  // Enough spaces that a look at each would show at rest.
  for (int i = 0; i < 40; ++i)
    workspace.ensureSpace("quiet-" + std::to_string(i), "Quiet", "client", CloudPolicy::redacted);
  // "cold" starts with a header but no pending file, to keep the looked-at number apart from the
  // decoded one.
  for (const char* id : {"acme", "blue", "cold"})
    workspace.ensureSpace(id, id, "client", CloudPolicy::redacted);
  pending.stage("acme", {item, item});
  pending.stage("blue", {item});
  struct Step {
    std::string change;
    std::function<void()> apply;
    int count, decoded, looked;
  };
  // Each step changes the workspace the previous one left, so the rows can't be reordered. The
  // first look sees 40 quiet spaces and 3 named ones, 43 in all, and decodes the two pending
  // files. Later, removing blue takes 5 to 4, and acme without its header drops its 3 rows,
  // leaving 1. When the header returns, acme's unchanged file is decoded again, because its entry
  // left the cache with the header.
  const std::vector<Step> steps = {
      {"first count", [] {}, 3, 2, 43},  // cold has no pending file: nothing to decode
      {"nothing changed", [] {}, 3, 0, 0},
      {"nothing changed again", [] {}, 3, 0, 0},
      {"one more staged in acme", [&] { pending.stage("acme", {item}); }, 4, 1, 1},
      {"cold gets its first", [&] { pending.stage("cold", {item}); }, 5, 1, 1},
      {"cold's commitments and memory written",
       [&] {
         // Neither write touches the folder's own entry, SPACE.md or pending.json in a way that
         // calls for a look, so the space is passed over although its files changed.
         FileMemoryStore(workspace).replaceCommitments("cold", {item});
         workspace.appendSpaceMemory("cold", {"- a fact"});
       },
       5, 0, 0},
      {"the agent folder's ledgers written",
       [&] { writeFileAtomically(workspace.agentDir() / "commitment-resolutions.json", "[]"); }, 5,
       0, 0},
      {"blue is removed", [&] { fs::remove_all(workspace.spaceDir("blue")); }, 4, 0, 1},
      {"acme loses its header", [&] { fs::remove(workspace.spaceDir("acme") / "SPACE.md"); }, 1, 0,
       1},
      {"acme's header is back",
       [&] { workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted); }, 4, 1, 1},
      {"a new space with a row staged",
       [&] {
         // Two changes before one count still cost a single look and a single decode. That look
         // must also begin watching the new folder, or the row staged in the next step would go
         // unseen.
         workspace.ensureSpace("delta", "Delta", "client", CloudPolicy::redacted);
         pending.stage("delta", {item});
       },
       5, 1, 1},
      {"a row staged in the new space", [&] { pending.stage("delta", {item}); }, 6, 1, 1},
      {"a folder that is not a space", [&] { fs::create_directories(workspace.spaceDir("tmp")); },
       6, 0, 1},
      {"nothing changed at the end", [] {}, 6, 0, 0},
  };
  for (const auto& step : steps) {
    step.apply();
    // The counters are never reset and earlier tests have already raised them, so only their
    // growth across this one count means anything. The looks and decodes must be read after the
    // count.
    const int decodedBefore = StatusMenuModel::stagedDecodes();
    const int lookedBefore = StatusMenuModel::stagedLooks();
    EXPECT_EQ(StatusMenuModel::stagedCount(workspace), step.count) << step.change;
    EXPECT_EQ(StatusMenuModel::stagedDecodes() - decodedBefore, step.decoded) << step.change;
    EXPECT_EQ(StatusMenuModel::stagedLooks() - lookedBefore, step.looked) << step.change;
  }
}

TEST(StatusMenuModelTest, TheInspectorRowIsGoneOnlyWhenTheSettingIsTrue) {
  // With nothing stored the fallback is false, so the row is shown.
  InMemoryDefaults defaults;
  EXPECT_TRUE(StatusMenuModel::inspectorShown(defaults));
  // The text "true" and the number 1 are not Booleans and leave the row visible, just as false
  // does.
  for (const Json& value : {Json(false), Json("true"), Json(1)}) {
    defaults.set("lumo.inspector.disabled", value);
    EXPECT_TRUE(StatusMenuModel::inspectorShown(defaults)) << value.dump();
  }
  // The same object is changed and asked again, so an answer remembered from the first call would
  // fail here.
  defaults.set("lumo.inspector.disabled", true);
  EXPECT_FALSE(StatusMenuModel::inspectorShown(defaults));
}

}  // namespace
}  // namespace lumo
