/*
 * Drives the dispatch from a brief item to its action through a complete DraftingFlows and judges
 * it by what a recording host collected: dry runs, activities, opened files, day cards and
 * notices. The fixture supplies a workspace with one space, and tests vary the item's description,
 * its citation or its last context to steer the route. One host serves a whole test, so its lists
 * keep growing from step to step and an expected size counts earlier steps too, unless the test
 * clears the list first.
 */
#include "kit/drafting/BriefActions.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/drafting/test/ScopedRuntimeDir.hpp"

namespace lumo {
namespace {

using test::owed;
namespace fs = std::filesystem;

class BriefActionsTest : public ::testing::Test {
 protected:
  BriefActionsTest() { w.space("acme", "Acme Labs"); }
  // Space and company stay fixed, so two items from here can differ in routing only through their
  // description or what a test adds afterwards.
  BriefItem item(const std::string& description) const {
    BriefItem i;
    i.space = "acme";
    i.description = description;
    i.company = "Acme Labs";
    return i;
  }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned.
  fs::path file(const std::string& name, const std::string& bytes = "notes") const {
    const auto p = w.dir.path() / name;
    std::ofstream(p) << bytes;
    return p;
  }

  // Members are built in declaration order: the host needs the workspace, and the flows need both.
  // Reordering them would hand out references to objects not yet constructed.
  test::ScopedRuntimeDir runtime;
  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
};

TEST_F(BriefActionsTest, AMatchingRunbookWinsForComputerTasks) {
  auto i = item("Point this repo's git identity at dev@acme.io permanently");
  i.citation =
      JournalCitation{"git config", "Terminal",           "2025-07-05T09:00:00Z",
                      "acme",       "org.gnome.Terminal", "lumo \u2014 /home/ana/src/lumo"};
  flows.actions.actOnBrief(i);
  EXPECT_EQ(host.dryRuns, std::vector<std::string>{i.description});
  EXPECT_TRUE(host.feed.history().empty()) << "nothing else happens";
  EXPECT_TRUE(host.days.empty());
}

TEST_F(BriefActionsTest, EachRoutedActionRuns) {
  host.cache["acme"] = "Following up on the renewal quote.";
  flows.actions.actOnBrief(item("reply to Ana about the renewal quote"));
  EXPECT_TRUE(host.activity("draft-acme-")) << "a reply is drafted";

  flows.actions.actOnBrief(item("schedule a call with the Acme board"));
  // Exactly one opened file also shows that the reply before it opened none.
  ASSERT_EQ(host.opened.size(), 1u) << "a scheduling item gets a hold";
  // The hold lands below the runtime folder because CalendarHold tries that place before the temp
  // folder.
  EXPECT_TRUE(host.opened[0].starts_with(runtime.dir.path().string()));
  EXPECT_TRUE(host.opened[0].ends_with(".ics"));

  flows.actions.actOnBrief(item("prepare the quarterly report"));
  EXPECT_TRUE(host.activity("scaffold-acme-")) << "a deliverable gets a scaffold";

  // Cleared so that the single card expected below can only come from the vague item.
  host.days.clear();
  flows.actions.actOnBrief(item("hmm"));
  ASSERT_EQ(host.days.size(), 1u) << "anything else shows the evidence";
}

TEST_F(BriefActionsTest, EvidenceOpensInPlaceOrOnASummonedDayCard) {
  const auto i = item("send the deck");
  flows.actions.showObligationEvidence(i);
  ASSERT_EQ(host.days.size(), 1u);
  EXPECT_EQ(host.days[0].seconds, 90);
  EXPECT_TRUE(host.days[0].summoned);
  // The focus is the pair of space and description, the same two parts that form the ledger key
  // "acme|send the deck".
  EXPECT_EQ(host.days[0].focus, std::make_pair(std::string("acme"), i.description));
  EXPECT_EQ(host.pendingJumps.size(), 1u);

  // With a card already hosted, the same call must leave the count of cards at 1 and record the
  // evidence in place instead.
  host.dayCardHosted = true;
  flows.actions.showObligationEvidence(i);
  EXPECT_EQ(host.days.size(), 1u) << "no new card";
  EXPECT_EQ(host.evidenceInPlace.size(), 1u);
}

TEST_F(BriefActionsTest, OnlyPlainFilesOpen) {
  const auto plain = file("notes.md");
  const auto script = file("run.sh", "#!/bin/sh\n");
  // Only the execute bit is added here, which is enough to have the script refused.
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  const auto entry = file("evil.desktop", "[Desktop Entry]\n");
  const auto fifo = w.dir.path() / "pipe.md";
  // The pipe has a harmless ".md" name, so a refusal must come from its file type and not from its
  // extension.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto dangling = w.dir.path() / "gone.md";
  fs::create_symlink(w.dir.path() / "nowhere.md", dangling);
  const auto linkToEntry = w.dir.path() / "harmless.md";
  // The link's own name looks like a note while its target is a ".desktop" entry, so a check of
  // the unresolved name would wrongly let it through.
  fs::create_symlink(entry, linkToEntry);
  struct Case {
    fs::path path;
    bool opens;
  };
  for (const auto& c :
       {Case{plain, true}, Case{script, false}, Case{entry, false}, Case{fifo, false},
        Case{dangling, false}, Case{linkToEntry, false}, Case{w.dir.path(), false}}) {
    EXPECT_EQ(BriefActions::isSafeToOpen(c.path.string()), c.opens) << c.path;
  }
}

TEST_F(BriefActionsTest, ReopeningTheContext) {
  auto i = item("send the deck");
  i.lastContext = LastContext{"org.gnome.TextEditor", "Text Editor", file("deck-notes.md").string(),
                              std::nullopt};
  flows.actions.openObligationContext(i);
  EXPECT_EQ(host.notices.back().text, "Opened deck-notes.md");
  EXPECT_EQ(host.notices.back().seconds, 7);
  EXPECT_EQ(host.activity("context-acme-")->phrase, "opened deck-notes.md for Acme Labs");

  // The file is gone but the application runs.
  i.lastContext->docPath = (w.dir.path() / "missing.md").string();
  // With the document missing, success now depends on the activator alone, and the notice names
  // the application instead of the file.
  host.activator = [](const auto&, const auto&) { return true; };
  flows.actions.openObligationContext(i);
  EXPECT_EQ(host.notices.back().text, "Opened Text Editor");

  // Neither: a failed activity, then the evidence.
  host.activator = [](const auto&, const auto&) { return false; };
  flows.actions.openObligationContext(i);
  const auto a = host.activity("context-acme-");
  EXPECT_EQ(a->state, HandActivity::State::failed);
  EXPECT_EQ(a->reason, "the app/file Lumo expected wasn't there for Acme Labs");
  // This is the first card of the test: the two successful openings before it showed no evidence.
  EXPECT_EQ(host.days.size(), 1u);

  // Nothing to open at all: straight to the evidence.
  flows.actions.openObligationContext(item("send the deck"));
  EXPECT_EQ(host.days.size(), 2u);
}

TEST_F(BriefActionsTest, ResolvingRecordsAndDropsThePreparedDraft) {
  host.cache["acme"] = "draft";
  flows.actions.resolveBrief(item("send the deck"), CommitmentResolution::Status::done,
                             std::nullopt);
  // A separate ledger over the same workspace reads the entry back, so the check doesn't lean on
  // state held by the flows.
  const auto all = ResolutionLedger(w.workspace).all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].key, "acme|send the deck");
  EXPECT_EQ(all[0].at, "2025-07-05T09:30:00Z");
  EXPECT_EQ(host.lastCardActions, std::vector<std::string>{"acme|send the deck"});
  // The draft was cached under the space, not under the item, and resolving the item removes it.
  EXPECT_TRUE(host.cache.empty());
}

}  // namespace
}  // namespace lumo
