/*
 * Pins what PreviewCatalog::lookup plans for a name: entry, variant, drawer, and the images with
 * their order, size rule and due time. The tests call static functions only and share no state, so
 * they can run in any order. Several pick images by index, which relies on lookup putting the
 * drawer image first and each temp copy before its assets copy. Tests that loop over names() cover
 * a newly listed name by themselves, while expected variants and file names are spelled out here.
 */
#include "kit/shell/PreviewCatalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace lumo {
namespace {

// Keeps the plan's order but drops the folder, so two copies that differ only in folder appear as
// the same name twice.
std::vector<std::string> fileNames(const PreviewPlan& plan) {
  std::vector<std::string> files;
  for (const auto& image : plan.images) files.push_back(image.fileName);
  return files;
}

TEST(PreviewCatalog, NamesSelectEntryAndVariant) {
  struct Case {
    std::string name;
    PreviewEntry entry;
    std::string variant;
    bool drawer;
  };
  // Routing mostly goes by prefix, while variants need the exact name. So "executor-dryrun " with
  // its trailing space still reaches the executor entry but selects "none", and "weekly" reaches
  // the week entry and falls back to "week". "healthy" and "cer" miss their rules and become
  // generic. Case counts too: "Learned" is not "learned".
  const std::vector<Case> cases = {
      {"", PreviewEntry::generic, "full", true},
      {"done", PreviewEntry::generic, "done", true},
      {"promise-tray", PreviewEntry::generic, "promise-tray", true},
      {"learned", PreviewEntry::generic, "learned", true},
      {"Learned", PreviewEntry::generic, "full", true},
      {"Done", PreviewEntry::generic, "full", true},
      {"done ", PreviewEntry::generic, "full", true},
      {"healthy", PreviewEntry::generic, "full", true},
      {"health", PreviewEntry::health, "health", true},
      {"cer", PreviewEntry::generic, "full", true},
      {"cer-replay", PreviewEntry::ceremony, "cer-replay", true},
      {"cer-blind", PreviewEntry::ceremony, "cer-blind", false},
      {"cer-nothing", PreviewEntry::ceremony, "cer-welcome", false},
      {"executor", PreviewEntry::executor, "none", false},
      {"executor-replay", PreviewEntry::executor, "executor-replay", true},
      {"executor-dryrun", PreviewEntry::executor, "executor-dryrun", true},
      {"executor-dryrun ", PreviewEntry::executor, "none", false},
      {"toast", PreviewEntry::toast, "frozen", false},
      {"Toast-done", PreviewEntry::generic, "full", true},
      {"island-alert-working", PreviewEntry::island, "notched-compact-alert", false},
      {"island-flat-expanded", PreviewEntry::island, "flat-expanded-call", false},
      {"island", PreviewEntry::island, "notched-compact-call", false},
      {"call-anything", PreviewEntry::call, "call-summary-type", true},
      {"call-transcript", PreviewEntry::call, "call-transcript", false},
      {"week-full", PreviewEntry::week, "week-full", false},
      {"weekly", PreviewEntry::week, "week", true},
      {"takeover-x", PreviewEntry::takeover, "takeover-call", false},
      {"takeover-session", PreviewEntry::takeover, "takeover-session", false},
      {"inspector", PreviewEntry::inspector, "inspector-facts", false},
      {"%s%n", PreviewEntry::generic, "full", true},
  };
  for (const auto& c : cases) {
    const PreviewPlan plan = PreviewCatalog::lookup(c.name);
    EXPECT_EQ(plan.entry, c.entry) << c.name;
    EXPECT_EQ(plan.variant, c.variant) << c.name;
    EXPECT_EQ(plan.drawer, c.drawer) << c.name;
  }
}

TEST(PreviewCatalog, ImagesFollowTheNameAndTheirWriters) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("full")), V{"lumo-ui-drawer-full.png"});
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("")), V{"lumo-ui-drawer-.png"});
  // The percent signs must come through unchanged, as the name is joined as plain text and never
  // used as a format.
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("%s%n")), V{"lumo-ui-drawer-%s%n.png"});
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("toast-done")), V{"toast-done-preview-done.png"});
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("toast-stack")),
            (V{"toast-stack-preview-stack-a.png", "toast-stack-preview-stack-b.png"}));
  // The toast entry takes this name, but no row of its table matches, so no pill image is planned.
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("toast-other")), V{});
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("executor")), V{});
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("island-x")), V{"lumo-ui-drawer-island-x.png"});
  // The files are named after the variant, not the name asked for, so the bare "takeover" gives
  // the fallback's files, one for each folder.
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("takeover")),
            (V{"takeover-call.png", "takeover-call.png"}));

  const PreviewImage drawer = PreviewCatalog::lookup("waiting").images.at(0);
  EXPECT_EQ(drawer.folder, PreviewFolder::temp);
  EXPECT_EQ(drawer.size, PreviewSizeRule::composite);
  EXPECT_EQ(std::pair(drawer.marginWidth, drawer.marginHeight), std::pair(120, 60));
  // The entry runs at 1.0 s and the drawer image follows 2.5 s later.
  EXPECT_DOUBLE_EQ(drawer.dueSeconds, 3.5);
  const PreviewImage strip = PreviewCatalog::lookup("island").images.at(0);
  EXPECT_EQ(std::pair(strip.marginWidth, strip.marginHeight), std::pair(140, 70));
  // The strip is due 0.5 s after the entry, at 1.0 + 0.5, although its file name looks like a
  // drawer image's.
  EXPECT_DOUBLE_EQ(strip.dueSeconds, 1.5);
  const PreviewImage pill = PreviewCatalog::lookup("toast-failed").images.at(0);
  EXPECT_EQ(pill.size, PreviewSizeRule::logged);
  EXPECT_DOUBLE_EQ(pill.dueSeconds, 2.0);
  const auto takeover = PreviewCatalog::lookup("takeover-session").images;
  ASSERT_EQ(takeover.size(), 2u);
  EXPECT_EQ(takeover[1].folder, PreviewFolder::assets);
  EXPECT_EQ(std::pair(takeover[0].marginWidth, takeover[0].marginHeight), std::pair(240, 180));
  // 1.0 for the entry plus the takeover's own 1.6.
  EXPECT_DOUBLE_EQ(takeover[0].dueSeconds, 2.6);
}

TEST(PreviewCatalog, RenderedCardsExpectBothCopiesAtTheirLoggedSize) {
  using V = std::vector<std::string>;
  // No drawer image here: the card's prefix is "drawer-" plus the name, and the temp copy gets
  // "lumo-ui-" in front, which makes its name look like one.
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("call-transcript-empty")),
            (V{"lumo-ui-drawer-call-transcript-empty.png", "drawer-call-transcript-empty.png"}));
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("week")),
            (V{"lumo-ui-drawer-week.png", "lumo-ui-week.png", "week.png"}));
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("week-full")), V{});
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("call-live")), V{"lumo-ui-drawer-call-live.png"});
  const auto transcript = PreviewCatalog::lookup("call-transcript").images;
  ASSERT_EQ(transcript.size(), 2u);
  EXPECT_EQ(transcript[0].folder, PreviewFolder::temp);
  EXPECT_EQ(transcript[1].folder, PreviewFolder::assets);
  EXPECT_EQ(transcript[1].size, PreviewSizeRule::logged);
  EXPECT_DOUBLE_EQ(transcript[1].dueSeconds, 1.4);
  // Index 2 is the assets copy, due at 1.0 s, while the drawer image at index 0 is due at 3.5 s:
  // the list is not sorted by time.
  EXPECT_DOUBLE_EQ(PreviewCatalog::lookup("week").images.at(2).dueSeconds, 1.0);
}

TEST(PreviewCatalog, FollowUpsAndExecutorsExpectTheirCardImages) {
  using V = std::vector<std::string>;
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("showme")),
            (V{"lumo-ui-drawer-showme.png", "lumo-ui-showme-popover.png", "showme-popover.png"}));
  // Two cards with two copies each follow the drawer image, the card's pair before the popover's.
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("prov")),
            (V{"lumo-ui-drawer-prov.png", "lumo-ui-prov-card.png", "prov-card.png",
               "lumo-ui-prov-popover.png", "prov-popover.png"}));
  // These names host a card in the drawer and have no follow-up render, so a single image is
  // expected.
  for (const char* name : {"cite", "learned", "promise", "promise-tray", "health"}) {
    EXPECT_EQ(fileNames(PreviewCatalog::lookup(name)),
              V{"lumo-ui-drawer-" + std::string(name) + ".png"})
        << name;
  }
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("executor-dryrun")),
            (V{"lumo-ui-drawer-executor-dryrun.png", "lumo-ui-executor-dryrun.png",
               "executor-dryrun.png"}));
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("executor-replay")),
            (V{"lumo-ui-drawer-executor-replay.png", "lumo-ui-executor-replay.png",
               "executor-replay.png"}));
  EXPECT_EQ(fileNames(PreviewCatalog::lookup("takeover-session")),
            (V{"takeover-session.png", "takeover-session.png"}));

  // Index 0 is the drawer image, 1 the temp copy of the card and 2 its assets copy; both copies
  // are due at 1.0 + 1.2 = 2.2 s.
  const auto prov = PreviewCatalog::lookup("prov").images;
  EXPECT_EQ(prov[2].folder, PreviewFolder::assets);
  EXPECT_EQ(prov[2].size, PreviewSizeRule::logged);
  EXPECT_DOUBLE_EQ(prov[2].dueSeconds, 2.2);
  EXPECT_DOUBLE_EQ(PreviewCatalog::lookup("showme").images[1].dueSeconds, 2.2);
  // Rendered as the entry runs.
  EXPECT_DOUBLE_EQ(PreviewCatalog::lookup("executor-replay").images[1].dueSeconds, 1.0);
}

TEST(PreviewCatalog, OnlyTranscriptsWithoutSegmentsAreOneGreyLine) {
  for (const auto& name : PreviewCatalog::names()) {
    const bool greyLine = name == "call-transcript-omitted" || name == "call-transcript-empty";
    for (const auto& image : PreviewCatalog::lookup(name).images) {
      EXPECT_EQ(image.ink, greyLine ? PreviewInk::dimLine : PreviewInk::card)
          << name << " " << image.fileName;
    }
  }
  // The loop above checks nothing for a plan without images, so this makes sure a grey-line name
  // really has some.
  EXPECT_EQ(PreviewCatalog::lookup("call-transcript-empty").images.size(), 2u);
}

// Checks one direction only: names() may list more than the text below, but must not lose any of
// these.
TEST(PreviewCatalog, EveryNameAnEntryKnowsIsRendered) {
  const auto& names = PreviewCatalog::names();
  const auto listed = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // Every day-card, call, executor and takeover variant, and some of each other entry.
  std::istringstream known(
      "empty done draft-review promise promise-tray swap whisper ledger receipt receipt-empty "
      "day-recent-call waiting precision full cite showme learned prov call-summary-type "
      "call-summary-es call-summary-unresolved call-history call-reopened call-transcript "
      "call-transcript-omitted call-transcript-empty call-live health week week-full "
      "executor-dryrun executor-replay takeover-session takeover-call inspector-facts "
      "inspector-sealed inspector-audit inspector-egress toast-progress toast-done toast-failed "
      "toast-stack cer-welcome cer-replay cer-sampleday cer-sealed-1 cer-sealed-50 edge catch "
      "tray-menu "
      "call-summary-long");
  // Extraction splits at whitespace, so each literal above must end in a space before the next one
  // begins.
  for (std::string name; known >> name;) {
    EXPECT_TRUE(listed(name)) << name;
  }
}

TEST(PreviewCatalog, NamesThatCannotBeFileNamesExpectNoImage) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of "a\0b"; as a plain C string it would end at the NUL and
  // become the valid name "a".
  for (const std::string& bad :
       {"../x"s, "a/b"s, "a\0b"s, "\xff\xfe"s, std::string(300, 'a'), "island/.."s, "toast-.."s}) {
    const PreviewPlan plan = PreviewCatalog::lookup(bad);
    EXPECT_FALSE(PreviewCatalog::isFileSafe(bad)) << bad;
    EXPECT_TRUE(plan.images.empty()) << bad;
  }
  // The takeover's files carry no part of the name.
  EXPECT_EQ(PreviewCatalog::lookup("takeover/..").images.size(), 2u);
  EXPECT_TRUE(PreviewCatalog::isFileSafe(""));
  // The longest file name adds 15 bytes of "lumo-ui-drawer-" and 4 of ".png": 15 + 236 + 4 = 255
  // just fits, and 237 is one byte too many.
  EXPECT_TRUE(PreviewCatalog::isFileSafe(std::string(236, 'a')));
  EXPECT_FALSE(PreviewCatalog::isFileSafe(std::string(237, 'a')));
}

TEST(PreviewCatalog, RenderedNamesAreUniqueAndKnownToTheirEntries) {
  std::set<std::string> seen;
  for (const auto& name : PreviewCatalog::names()) {
    // insert reports false in second when the name was already there, which catches a duplicate in
    // the list.
    EXPECT_TRUE(seen.insert(name).second) << name;
    // Island names are exempt below because their variant is composed from parts: "island" gives
    // "notched-compact-call", never the name itself.
    const PreviewPlan plan = PreviewCatalog::lookup(name);
    // A listed name is one its entry knows, never a fallback.
    EXPECT_EQ(plan.entry == PreviewEntry::island || plan.variant == name, true) << name;
    EXPECT_TRUE(PreviewCatalog::isFileSafe(name)) << name;
  }
}

TEST(IslandPreviewChoice, SubstringsAnywhereAlertFirst) {
  using S = IslandPreviewChoice::Sample;
  struct Case {
    std::string name;
    IslandPreviewChoice choice;
  };
  // The order of the words in a name does not matter, but case does: "islandFLAT" is not flat.
  // With both "alert" and "working" present, alert wins.
  const std::vector<Case> cases = {
      {"island", {false, false, S::call}},
      {"island-flat-alert-expanded", {true, true, S::alert}},
      {"island-alert-working", {false, false, S::alert}},
      {"island-working", {false, false, S::working}},
      {"islandFLAT", {false, false, S::call}},
  };
  for (const auto& c : cases) EXPECT_EQ(IslandPreviewChoice::from(c.name), c.choice) << c.name;
}

}  // namespace
}  // namespace lumo
