/*
 * Checks the day card builder from its single helpers up to whole plans. The early tests hand-make
 * nudges, waiting items, calls and promises and pass them straight to a section or row builder.
 * The fixture tests write commitments into a temporary workspace, read them back through
 * DaySources and build a plan from that snapshot. Callbacks land in a Recorder or in local
 * lambdas, so a test can see which action a row reached. The last tests compare the plan's ranked
 * and kept rows with a plain computation over every row. The current moment is passed in, near
 * 2026-07-17, so results do not depend on the real clock.
 */
#include "kit/ui-models/DayCardComposer.hpp"

#include <gtest/gtest.h>

#include "kit/base/Defaults.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/briefs/TriagePlan.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {
namespace {

// Source and observation time are the same for every commitment made here, so two of them differ
// only in text, due date and direction. Ranking tests rely on this to build exact ties, and change
// observedAt themselves when they want to break one.
StoredCommitment owe(const std::string& description, std::optional<std::string> due,
                     const std::string& direction = "i_owe") {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.dueDate = std::move(due);
  c.sourceFile = "journal:2026-07-10";
  c.observedAt = "2026-07-10T09:00:00Z";
  return c;
}

// The clause repeats the description, so a test about clause text has to overwrite it afterwards.
Nudge nudge(const std::string& d, int urgency, bool aging = false,
            Nudge::Status status = Nudge::Status::open, std::optional<std::string> due = {}) {
  Nudge n;
  n.space = "acme";
  n.company = "Acme";
  n.description = d;
  n.clause = d;
  n.urgency = urgency;
  n.aging = aging;
  n.status = status;
  n.due = std::move(due);
  return n;
}

// Every action present; each records "<what>:<description>".
struct Recorder {
  std::vector<std::string> log;
  // The callback holds a pointer to this Recorder but its own copy of the tag, so the Recorder
  // must stay in place and outlive every section built from its actions.
  CardSection::ItemAction rec(const std::string& what) {
    return [this, what](const BriefItem& i) { log.push_back(what + ":" + i.description); };
  }
  // Reopen, promise and paging callbacks stay unset. Tests that need them add their own, and the
  // paging test relies on their absence to see a section without onMore.
  DayCardActions actions() {
    DayCardActions a;
    a.keepProposal = rec("keep");
    a.rejectProposal = rec("reject");
    a.done = rec("done");
    a.dismiss = rec("dismiss");
    a.snooze = rec("snooze");
    a.act = rec("act");
    a.forgotten = rec("forgot");
    a.correct = [this](const BriefItem& i, const CorrectionVerb& v) {
      log.push_back("correct:" + i.description + ":" + v.to);
    };
    a.markDelivered = rec("delivered");
    a.markWaitingDismissed = rec("waitingDismissed");
    a.chase = rec("chase");
    a.staleDone = rec("staleDone");
    a.staleLetGo = rec("letGo");
    a.keepStale = rec("keepStale");
    return a;
  }
};

TEST(DayCardComposer, SplitKeepsSixUrgentThenFourOthersAndSendsAgingToStale) {
  std::vector<Nudge> nudges;
  // Urgency alternates between 2 and 3, and both fill the six urgent places. u0 has 2 and u1 has
  // 3, yet u5 ends up sixth, so the split keeps the incoming order and does not sort by urgency.
  for (int i = 0; i < 8; ++i) nudges.push_back(nudge("u" + std::to_string(i), 2 + i % 2));
  for (int i = 0; i < 7; ++i) nudges.push_back(nudge("o" + std::to_string(i), 1));
  // Urgent as well as aging: it must go to the stale list and not take one of the six urgent
  // places.
  nudges.push_back(nudge("old", 3, true));
  const auto split = DayCardComposer::split(nudges);
  ASSERT_EQ(split.work.size(), 10u);
  EXPECT_EQ(split.work[5].description, "u5");
  EXPECT_EQ(split.work[6].description, "o0");
  EXPECT_EQ(split.work[9].description, "o3");
  ASSERT_EQ(split.stale.size(), 1u);
  EXPECT_EQ(split.stale[0].description, "old");
}

TEST(DayCardComposer, DateTextAndReasonLine) {
  const std::string today = "2026-07-17";
  using S = Nudge::Status;
  // statusPart is just the front of the reason line. The click hint that follows is the same for
  // every case, so the loop appends it.
  struct Case {
    Nudge n;
    std::string date, statusPart;
  };
  // The status picks the reason and the due date, when there is one, sharpens the date text. Due
  // 2026-07-14 against today 2026-07-17 gives "3 days overdue", while an overdue nudge without a
  // date says plain "overdue". An open nudge due tomorrow names the day in its date text but stays
  // "not urgent yet" in its reason.
  const std::vector<Case> cases = {
      {nudge("a", 3, false, S::overdue), "overdue", "you owe this \u00b7 overdue \u00b7 "},
      {nudge("a", 3, false, S::overdue, "2026-07-14"), "3 days overdue",
       "you owe this \u00b7 3 days overdue \u00b7 "},
      {nudge("a", 2, false, S::today, "2026-07-17"), "due today",
       "you owe this \u00b7 due today \u00b7 "},
      {nudge("a", 2, false, S::soon), "due soon", "you owe this \u00b7 coming up \u00b7 "},
      {nudge("a", 1, false, S::open), "open", "you owe this \u00b7 no deadline set \u00b7 "},
      {nudge("a", 1, false, S::open, "2026-07-18"), "due tomorrow",
       "you owe this \u00b7 not urgent yet \u00b7 "},
      {nudge("a", 1, false, S::quiet), "gone quiet", "you owe here and it's gone quiet \u00b7 "},
      {nudge("a", 1, false, S::email), "needs a reply", "an email is waiting on you \u00b7 "},
  };
  // With no call to action passed, the hint falls back to "show me".
  for (const auto& c : cases) {
    EXPECT_EQ(DayCardComposer::dateText(c.n, today), c.date);
    EXPECT_EQ(DayCardComposer::reasonLine(c.n, today, std::nullopt),
              c.statusPart + "click \u2192 show me");
  }
  // A draft-reply action changes only the hint after the arrow; the part that comes from the
  // status stays as it was.
  ObligationCTA reply;
  reply.action = ObligationAction::draftReply("acme");
  EXPECT_EQ(DayCardComposer::reasonLine(nudge("a", 1), today, reply),
            "you owe this \u00b7 no deadline set \u00b7 click \u2192 Lumo drafts the reply where "
            "you are");
}

TEST(DayCardComposer, WorkRowsRouteAndMarkAPrewarmedReply) {
  auto n = nudge("Reply to Ana about the pricing", 2, false, Nudge::Status::today, "2026-07-17");
  // Far longer than the 120 the row clips to, so an unclipped body would fail the comparison. The
  // description stays readable because it differs from the clause.
  n.clause = std::string(300, 'x');
  // The last argument says whether a reply is already prepared. The same nudge is built both ways,
  // so the only thing that can change the start of the reason is that flag.
  const auto row = DayCardComposer::workRow(n, "2026-07-17", {"Ana"}, true);
  EXPECT_EQ(row.dateText, "due today");
  EXPECT_EQ(row.body.text, ProactiveEngine::clip(n.clause, 120));
  ASSERT_TRUE(row.actLabel);
  EXPECT_FALSE(row.actLabel->empty());
  // Searching backwards from position 0 can match only at the start, so this reads as "begins
  // with".
  EXPECT_EQ(row.reason.rfind(DayCardComposer::draftReadyPrefix, 0), 0u) << row.reason;
  const auto cold = DayCardComposer::workRow(n, "2026-07-17", {"Ana"}, false);
  EXPECT_EQ(cold.reason.rfind("you owe this", 0), 0u);
}

TEST(DayCardComposer, ComposeRanksFiveAndFiltersTheRest) {
  Recorder r;
  const auto actions = r.actions();
  std::vector<BriefItem> work;
  // Six work rows and one waiting row make seven, two more than the ranking takes, which is where
  // the "(2)" in the subtitle comes from.
  for (int i = 0; i < 6; ++i) {
    BriefItem b;
    b.space = "acme";
    b.company = "Acme";
    b.description = "w" + std::to_string(i);
    work.push_back(b);
  }
  WaitingItem w;
  w.space = "blue";
  w.display = "Blue";
  w.description = "they send the quote";
  w.promisedLabel = "waiting";
  auto workSection = DayCardComposer::workSection(work, false, actions);
  auto waiting = DayCardComposer::waitingSection({w}, actions);
  TriageIndex index;
  // The index is keyed "<space>|<description>", the same form as a row's key. w4 is fifth in the
  // work list, so finding it first shows that the index decides the order and not the position.
  index["acme|w4"] = {"2026-07-01", std::nullopt, false};  // overdue: ranks first
  const auto sections =
      DayCardComposer::compose(std::nullopt, std::nullopt, workSection, std::nullopt, std::nullopt,
                               waiting, "2026-07-17", index, actions);
  ASSERT_GE(sections.size(), 2u);
  EXPECT_EQ(sections[0].label, "Today, in order");
  EXPECT_EQ(sections[0].subtitle,
            "Your top 5 across every context \u2014 the rest of today (2) is below");
  ASSERT_EQ(sections[0].items.size(), 5u);
  EXPECT_EQ(sections[0].items[0].description, "w4");
  // A set of keys catches a row shown in two sections, because the second insert fails. Five
  // ranked rows plus the two left below must add up to seven, so none is lost either.
  std::set<std::string> shown;
  for (const auto& s : sections)
    for (const auto& i : s.items) EXPECT_TRUE(shown.insert(i.key()).second) << i.key();
  EXPECT_EQ(shown.size(), 7u);
  // Acting on a ranked row someone else owes chases it.
  for (const auto& i : sections[0].items) {
    // The ranked section mixes both directions under one callback, so the callback has to choose
    // the action from the row itself. The newest log entry shows which one ran.
    sections[0].onAct(i);
    EXPECT_EQ(r.log.back(), (i.direction == "they_owe" ? "chase:" : "act:") + i.description);
  }

  const auto three = DayCardComposer::compose(
      std::nullopt, std::nullopt,
      DayCardComposer::workSection({work[0], work[1], work[2]}, false, actions), std::nullopt,
      std::nullopt, std::nullopt, "2026-07-17", {}, actions);
  // Three rows fit within the five, so all of them move up into the ranking. A section left
  // without rows is dropped, and the subtitle has no remainder to count.
  ASSERT_EQ(three.size(), 1u);  // the work section emptied out
  EXPECT_EQ(three[0].subtitle, "Your most-pressing across every context, ranked");
}

TEST(DayCardComposer, SideSectionRows) {
  Recorder r;
  const auto actions = r.actions();
  auto stale = DayCardComposer::staleSection(
      {nudge("ship the deck", 3, true, Nudge::Status::overdue, "2026-07-06"),
       nudge("call", 3, true, Nudge::Status::overdue)},
      "2026-07-17", actions);
  ASSERT_TRUE(stale);
  // From 2026-07-06 to 2026-07-17 is eleven days. The second nudge has no due date, so its reason
  // speaks of being overdue without a number.
  EXPECT_EQ(stale->items[0].dateText, "11 days overdue");
  EXPECT_EQ(stale->items[0].body.text, "Still real?  ship the deck");
  EXPECT_EQ(stale->items[1].reason,
            "overdue and untouched \u00b7 keep re-dates it to today, or let it go");
  EXPECT_EQ(stale->items[0].actText(), "Keep \u21a9");

  // One prominent item and one plain one, in that order. The prominent row shows its chase copy as
  // given; the plain row shows its description with a capital first letter.
  WaitingItem calm, loud;
  calm.space = loud.space = "blue";
  calm.display = loud.display = "Blue";
  calm.description = "send the quote";
  loud.description = "sign";
  loud.prominent = true;
  loud.chaseCopy = "Blue promised sign Friday \u2014 chase it?";
  auto waiting = DayCardComposer::waitingSection({loud, calm}, actions);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->items[0].body.text, loud.chaseCopy);
  EXPECT_EQ(waiting->items[0].reason,
            "they owe you this \u2014 click \u2192 Lumo drafts a chase to Blue");
  EXPECT_EQ(waiting->items[1].body.text, "Send the quote");
  EXPECT_TRUE(waiting->directionFlipOnly);
  // Empty input gives no section at all, not an empty one. The review section is also withheld
  // when there is a row but no callbacks to keep or reject it.
  EXPECT_FALSE(DayCardComposer::waitingSection({}, actions));
  EXPECT_FALSE(DayCardComposer::staleSection({}, "2026-07-17", actions));
  EXPECT_FALSE(DayCardComposer::reviewSection({BriefItem{}}, DayCardActions{}));
}

// The commitment lists are only resized, leaving blank entries, because the rows use their counts
// and not their contents.
CallRecord call(const std::string& start, const std::string& end, const std::string& display,
                int mine, int theirs) {
  CallRecord c;
  c.startedAt = start;
  c.endedAt = end;
  c.artifact.spaceID = "acme";
  c.artifact.spaceDisplay = display;
  c.artifact.commitmentsMine.resize(mine);
  c.artifact.commitmentsTheirs.resize(theirs);
  return c;
}

TEST(DayCardComposer, RecentCallsAreTwoInfoRowsThatReopenTheirCall) {
  // "Earlier today" and "Yesterday" depend on where local midnight falls, so the zone is fixed
  // before any row is built.
  test::ScopedTimeZone zone("UTC");
  const auto now = *parseIso("2026-07-17T10:00:00Z");
  std::vector<std::string> reopened;
  DayCardActions actions;
  actions.reopenCall = [&](const BriefItem& i) { reopened.push_back(i.space); };
  // Stored newest first; a call out of the window, one from the future and one whose start
  // does not read never show.
  const std::vector<CallRecord> calls = {
      call("2026-07-17T11:00:00Z", "2026-07-17T11:30:00Z", "Future", 0, 0),
      call("2026-07-17T09:00:00Z", "2026-07-17T09:04:00Z", "Quillmar", 2, 1),
      call("not a time", "2026-07-17T08:00:00Z", "Broken", 0, 0),
      call("2026-07-16T20:00:00Z", "2026-07-16T21:37:00Z", "Blue Harbor", 0, 0),
      call("2026-07-16T12:00:00Z", "2026-07-16T12:10:00Z", "Third", 1, 0),
      call("2026-07-15T12:00:00Z", "2026-07-15T12:10:00Z", "Old", 1, 0),
  };
  // Two of the six calls come through: Quillmar, an hour old, and Blue Harbor, from the evening
  // before. "Third" has a readable start in the past and is still left out, since two rows are
  // already taken.
  const auto section = DayCardComposer::recentCallSection(calls, now, "", actions);
  ASSERT_TRUE(section);
  EXPECT_TRUE(section->isInfo);
  EXPECT_FALSE(section->label);
  EXPECT_FALSE(section->onSnooze);
  EXPECT_FALSE(section->onCorrect);
  ASSERT_EQ(section->items.size(), 2u);
  const auto& first = section->items[0];
  // The row's space field carries the call's start time instead of a space id. It is the handle
  // that reopening uses, so code reading space on an info row must not look it up as a space.
  EXPECT_EQ(first.space, "2026-07-17T09:00:00Z");
  // 09:00 to 09:04 gives "4m", and the two list sizes give the tail after the dash.
  EXPECT_EQ(first.description,
            "Earlier today \u00b7 Quillmar \u00b7 4m \u2014 2 you owe, 1 waiting");
  EXPECT_EQ(first.body.text, first.description);
  EXPECT_EQ(first.body.styleAt(0).color, PaletteColor::white62);
  EXPECT_EQ(first.body.styleAt(0).pointSize, 12.5);
  EXPECT_EQ(first.reason, first.description + " \u00b7 click \u2192 reopen the call summary");
  EXPECT_TRUE(first.company.empty());
  EXPECT_TRUE(first.dateText.empty());
  // 20:00 to 21:37 is 97 minutes, written "1h 37m". With no commitments on either side the tail is
  // dropped, not shown as zeros.
  EXPECT_EQ(section->items[1].description, "Yesterday \u00b7 Blue Harbor \u00b7 1h 37m");

  // The verbs do nothing; acting reopens the call by its start.
  section->onPrimary(first);
  // Both verbs are callable but empty. They must be set, since calling an empty std::function
  // throws.
  section->onDismiss(first);
  EXPECT_TRUE(reopened.empty());
  // Acting on the second row shows that the callback receives the row it was given and not simply
  // the newest call.
  section->onAct(section->items[1]);
  EXPECT_EQ(reopened, std::vector<std::string>{"2026-07-16T20:00:00Z"});

  EXPECT_FALSE(DayCardComposer::recentCallSection({}, now, "", actions));
  // The last call began 46 hours before now, outside the window, so having calls is not enough to
  // get a section.
  EXPECT_FALSE(DayCardComposer::recentCallSection({calls.back()}, now, "", actions));
}

TEST(DayCardComposer, PromiseRowsHandTheWatchItsOwnRowBack) {
  // The braces give the section label, no rows yet, and the words for its two verbs.
  PromiseSection promises{PromiseWatch::sectionLabel, {}, "Done", "Dismissed"};
  PromiseRow withSpace;
  withSpace.space = "acme";
  withSpace.description = "send the deck by friday";
  withSpace.company = "Acme";
  withSpace.body = "Send the deck by friday";
  withSpace.dateText = "you said friday";
  withSpace.reason = "you promised this \u2014 click \u2192 show me";
  withSpace.provenance = PromiseWatch::dayProvenance;
  withSpace.cta.title = "Show me";
  withSpace.verbSpace = "acme";
  // A copy that differs only in its space, company and verb space. Both rows share one
  // description, so finding the right one again cannot rest on the text alone.
  PromiseRow contact = withSpace;
  contact.space = "";
  contact.company = PromiseWatch::noSpaceCompany;
  contact.verbSpace = std::nullopt;
  promises.rows = {withSpace, contact};

  std::vector<std::pair<std::string, std::optional<std::string>>> done, dropped;
  DayCardActions actions;
  // These callbacks take the original PromiseRow, not the BriefItem shown on the card. The section
  // therefore has to map a clicked item back to its row, keeping "no verb space" distinct from an
  // empty string.
  actions.promiseDone = [&](const PromiseRow& r) { done.emplace_back(r.company, r.verbSpace); };
  actions.promiseDrop = [&](const PromiseRow& r) { dropped.emplace_back(r.company, r.verbSpace); };
  const auto section = DayCardComposer::promiseSection(promises, actions);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->label, "You promised \u2014 Lumo caught it");
  EXPECT_FALSE(section->onSnooze);
  EXPECT_FALSE(section->onCorrect);
  EXPECT_FALSE(section->isInfo);
  ASSERT_EQ(section->items.size(), 2u);
  const auto& row = section->items[0];
  EXPECT_EQ(row.body.text, "Send the deck by friday");
  EXPECT_EQ(row.provenance, "caught as you typed");
  EXPECT_EQ(row.actText(), "Show me");
  // The verbs are used crosswise, primary on the second row and dismiss on the first, so a mix-up
  // of rows or of callbacks shows in the recorded pairs.
  section->onPrimary(section->items[1]);
  section->onDismiss(section->items[0]);
  EXPECT_EQ(done, (decltype(done){{"a contact", std::nullopt}}));
  EXPECT_EQ(dropped, (decltype(dropped){{"Acme", "acme"}}));

  // No promises means no section, and so do promises without callbacks to answer them.
  EXPECT_FALSE(DayCardComposer::promiseSection(std::nullopt, actions));
  EXPECT_FALSE(DayCardComposer::promiseSection(promises, DayCardActions{}));
}

// Each test gets a new fixture object, and with it its own folder, defaults and Recorder, so
// nothing written by one test reaches the next.
class DayCardPlanTest : public ::testing::Test {
 protected:
  // Measured from 2026-07-17, acme owes one item a day late, one sixteen days late and one without
  // a date, while blue owes the operator one item due in three days. Together they cover ranked,
  // stale, undated and waiting rows.
  void SetUp() override {
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    workspace.ensureSpace("blue", "Blue Harbor", "client", CloudPolicy::redacted);
    FileMemoryStore store(workspace);
    store.replaceCommitments(
        "acme", {owe("Send Ana the deck", "2026-07-16"), owe("Renew the domain", "2026-07-01"),
                 owe("Book the venue", std::nullopt)});
    store.replaceCommitments("blue", {owe("Ana sends the quote", "2026-07-20", "they_owe")});
  }
  // Reads the workspace anew on each call. A test must finish its writes to the store, ledgers and
  // defaults first, because a result already taken is a separate value.
  DaySources sources() { return DaySources::read(workspace, defaults, now); }

  // The order of these members matters: the workspace is built from the folder's path, so the
  // folder has to be constructed before it and destroyed after it.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  InMemoryDefaults defaults;
  TimePoint now = *parseIso("2026-07-17T10:00:00Z");
  Recorder r;
};

TEST_F(DayCardPlanTest, PlansFromTheWorkspaceFiles) {
  test::ScopedTimeZone zone("UTC");
  const auto plan =
      DayCardComposer::plan(sources(), {}, now, r.actions(), nullptr, nullptr, nullptr);
  ASSERT_FALSE(plan.empty);
  // Ten in the morning UTC gives the greeting, and the same moment gives the end-state date below.
  // In another zone both could change, hence the fixed one.
  EXPECT_EQ(plan.title.rfind("Good morning \u2014 ", 0), 0u) << plan.title;
  EXPECT_EQ(plan.footer, DayCardComposer::footer);
  EXPECT_EQ(plan.endStateDate, "Friday, Jul 17");
  EXPECT_FALSE(plan.hasDecisions());
  // Keys are gathered across all sections because this test cares that a row appears, not whether
  // the ranking or its own section holds it.
  std::set<std::string> keys;
  for (const auto& s : plan.sections)
    for (const auto& i : s.items) keys.insert(i.key());
  EXPECT_TRUE(keys.count("acme|Send Ana the deck"));
  EXPECT_TRUE(keys.count("blue|Ana sends the quote"));
}

TEST_F(DayCardPlanTest, ResolvedAndSnoozedRowsStayOff) {
  ResolutionLedger(workspace).resolve("acme", "Send Ana the deck",
                                      CommitmentResolution::Status::done, std::nullopt,
                                      "2026-07-17T09:00:00Z");
  // One owed row and one waiting row are snoozed, since the two reach the card through different
  // functions.
  SnoozeLedger(workspace).snooze("acme", "Book the venue", "2026-07-17");
  SnoozeLedger(workspace).snooze("blue", "Ana sends the quote", "2026-07-17");
  // Resolved under another spelling of the same text ("é" composed in the ledger,
  // "e" + U+0301 in the file): still the same commitment.
  FileMemoryStore(workspace).addCommitments("acme",
                                            {owe("Pay the cafe\u0301 invoice", "2026-07-16")});
  ResolutionLedger(workspace).resolve("acme", "Pay the caf\u00e9 invoice",
                                      CommitmentResolution::Status::done, std::nullopt,
                                      "2026-07-17T09:00:00Z");
  // Taken after the resolutions and snoozes so that the snapshot includes them.
  const auto s = sources();
  for (const auto& n : DayCardComposer::currentNudges(s)) {
    EXPECT_NE(n.description, "Send Ana the deck");
    EXPECT_NE(n.description, "Book the venue");
    EXPECT_NE(n.description, "Pay the cafe\u0301 invoice");
  }
  // The quote from Ana is the fixture's single waiting item, so snoozing it must leave this list
  // empty.
  EXPECT_TRUE(DayCardComposer::waitingItems(s).empty());
}

TEST_F(DayCardPlanTest, OwnWorkFiledAsTheirsIsOwedAndAKeyIsRankedOnce) {
  test::ScopedTimeZone zone("UTC");
  // Replaces blue's fixture row with three: one that reads as the operator's own work despite its
  // direction, and one text filed in both directions.
  FileMemoryStore(workspace).replaceCommitments(
      "blue", {owe("Review the contract", "2026-07-17", "they_owe"),
               owe("Ana sends the quote", "2026-07-20", "they_owe"),
               owe("Ana sends the quote", "2026-07-20", "i_owe")});
  const auto s = sources();
  const auto plan = DayCardComposer::plan(s, {}, now, r.actions(), nullptr, nullptr, nullptr);
  // Each list holds every appearance of a key, so comparing with a one-element list checks the
  // section, the direction and that there is no second copy. A missing key gives an empty list and
  // fails too.
  std::map<std::string, std::vector<std::string>> seen;  // key -> "section:direction"
  for (const auto& section : plan.sections)
    for (const auto& i : section.items)
      seen[i.key()].push_back(section.label.value_or("") + ":" + i.direction);
  // The file says "they_owe", the card treats it as the operator's own work.
  EXPECT_EQ(seen["blue|Review the contract"], (std::vector<std::string>{"Today, in order:i_owe"}));
  // Owed both ways: one ranked row, the other side's.
  EXPECT_EQ(seen["blue|Ana sends the quote"],
            (std::vector<std::string>{"Today, in order:they_owe"}));
  // Reads the file back to show that the changed direction exists on the card only. Building a
  // plan must not rewrite what is stored.
  const auto stored = FileMemoryStore(workspace).commitments("blue");
  EXPECT_EQ(stored.front().direction, "they_owe");
}

TEST_F(DayCardPlanTest, ProposalsMakeADecisionCardAndAnEmptyDayIsSaidSo) {
  test::ScopedTimeZone zone("UTC");
  StagedProposal p{"acme", "Acme", owe("Call the bank", std::nullopt)};
  // The provenance label takes its application name from this source, while "Jul 10" comes from
  // the observation time set by owe().
  p.commitment.sourceFile = "capture:org.mozilla.firefox";
  const auto plan =
      DayCardComposer::plan(sources(), {p}, now, r.actions(), nullptr, nullptr, nullptr);
  EXPECT_TRUE(plan.hasDecisions());
  EXPECT_EQ(plan.proposalCount, 1);
  ASSERT_FALSE(plan.sections.empty());
  // A decision comes before the ranking, so the review section must be first.
  const auto& review = plan.sections[0];
  EXPECT_EQ(review.label, "Is this real?");
  EXPECT_EQ(review.items[0].provenance, "Firefox \u00b7 Jul 10");
  // Every work row ranked, so the work section (which would read "Needs you today") is gone.
  ASSERT_GE(plan.sections.size(), 2u);
  // The two acme rows that are not stale and the waiting quote make three, fewer than the
  // ranking's five places.
  EXPECT_EQ(plan.sections[1].label, "Today, in order");
  EXPECT_FALSE(std::any_of(plan.sections.begin(), plan.sections.end(),
                           [](const CardSection& s) { return s.label == "Needs you today"; }));

  // A second, untouched workspace, because the fixture's own always has rows. With nothing to
  // show, the title is the bare greeting without the dash and the text after it.
  test::TempDir emptyDir;
  Workspace empty(emptyDir.path());
  const auto none = DayCardComposer::plan(DaySources::read(empty, defaults, now), {}, now,
                                          r.actions(), nullptr, nullptr, nullptr);
  EXPECT_TRUE(none.empty);
  EXPECT_TRUE(none.sections.empty());
  EXPECT_EQ(none.title, "Good morning");

  // A recent call alone does not make a day.
  const auto callOnly = DayCardComposer::plan(
      DaySources::read(empty, defaults, now), {}, now, r.actions(), nullptr, nullptr, nullptr,
      nullptr, std::nullopt,
      DayCardComposer::recentCallSection(
          {call("2026-07-17T09:00:00Z", "2026-07-17T09:04:00Z", "Quillmar", 0, 0)}, now, "",
          r.actions()));
  // The call is passed in as a ready section, yet the plan still counts as empty, so emptiness
  // cannot be read as "no calls happened".
  EXPECT_TRUE(callOnly.empty);
}

TEST_F(DayCardPlanTest, ARecentCallLeadsTheCardAndIsNeverRanked) {
  test::ScopedTimeZone zone("UTC");
  auto recent = DayCardComposer::recentCallSection(
      {call("2026-07-17T09:00:00Z", "2026-07-17T09:04:00Z", "Quillmar", 0, 0)}, now, "",
      r.actions());
  const auto plan = DayCardComposer::plan(sources(), {}, now, r.actions(), nullptr, nullptr,
                                          nullptr, nullptr, std::nullopt, recent);
  ASSERT_GE(plan.sections.size(), 2u);
  EXPECT_TRUE(plan.sections[0].isInfo);
  EXPECT_EQ(plan.sections[0].items[0].space, "2026-07-17T09:00:00Z");
  EXPECT_EQ(plan.sections[1].label, "Today, in order");
  // An info row stores the call's start in its space field, so that timestamp among the ranked
  // rows would mean the call had been ranked as work.
  for (const auto& row : plan.sections[1].items) EXPECT_NE(row.space, "2026-07-17T09:00:00Z");
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// A day of thousands: the long sections make their first page of rows and count the rest,
// and the ranking still sees every open row, the ones past the page included.
TEST_F(DayCardPlanTest, LongSectionsMakeAPageAndTheRankingSeesEveryRow) {
  test::ScopedTimeZone zone("UTC");
  std::vector<StoredCommitment> many;
  // Half of these are owed and 46 days late, half are undated and waiting, so each long section
  // gets 300 rows from one file.
  for (int i = 0; i < 300; ++i) {
    many.push_back(owe("Old task " + std::to_string(i), "2026-06-01"));  // stale
    many.push_back(owe("Their part " + std::to_string(i), std::nullopt, "they_owe"));
  }
  // Past every page, the one waiting row that is overdue: the ranking must find it.
  many.push_back(owe("Their overdue part", "2026-07-10", "they_owe"));
  FileMemoryStore(workspace).replaceCommitments("blue", many);
  auto actions = r.actions();
  int pagedStale = 0, pagedWaiting = 0;
  // Only this copy of the actions can page. Separate counters show that each section's "more"
  // reaches its own callback.
  actions.moreStale = [&] { ++pagedStale; };
  actions.moreWaiting = [&] { ++pagedWaiting; };

  // Returns a pointer into the plan it is given, so the plan has to be a named variable that
  // outlives the pointer.
  const auto section = [](const DayCardPlan& plan, const std::string& label) {
    for (const auto& s : plan.sections)
      if (s.label == label) return &s;
    // The cast is needed because every return in a lambda must have the same type, and a bare
    // nullptr would not match the pointer returned above.
    return static_cast<const CardSection*>(nullptr);
  };
  // One snapshot serves all three plans below, so a difference between them comes from the page
  // sizes or the callbacks and not from the data.
  const auto s = sources();
  const auto first = DayCardComposer::plan(s, {}, now, actions, nullptr, nullptr, nullptr);
  const auto* ranked = section(first, "Today, in order");
  ASSERT_NE(ranked, nullptr);
  EXPECT_TRUE(std::any_of(ranked->items.begin(), ranked->items.end(), [](const BriefItem& i) {
    return i.description == "Their overdue part";
  }));
  const auto* stale = section(first, "Overdue a while");
  const auto* waiting = section(first, "Waiting on them");
  ASSERT_NE(stale, nullptr);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(stale->items.size(), DayCardPages::page);
  // The fixture's "Renew the domain" is stale too.
  EXPECT_EQ(stale->items.size() + stale->moreRows, 301u);
  EXPECT_EQ(waiting->items.size(), DayCardPages::page);
  // Every waiting row is either on the page, behind "more" or ranked.
  const auto rankedWaiting =
      std::count_if(ranked->items.begin(), ranked->items.end(),
                    [](const BriefItem& i) { return i.direction == "they_owe"; });
  // The total is 300 undated rows plus the overdue one. Ranked rows leave this section, so they
  // must be in neither the page nor its remainder, or the sum would be too high.
  EXPECT_EQ(waiting->items.size() + waiting->moreRows + std::size_t(rankedWaiting), 301u);
  for (const auto& i : waiting->items) EXPECT_NE(i.description, "Their overdue part");
  ASSERT_TRUE(stale->onMore && waiting->onMore);
  stale->onMore();
  waiting->onMore();
  EXPECT_EQ(pagedStale, 1);
  EXPECT_EQ(pagedWaiting, 1);

  // The next page: more rows made, the same rows counted.
  const auto paged = DayCardComposer::plan(s, {}, now, actions, nullptr, nullptr, nullptr, nullptr,
                                           std::nullopt, std::nullopt, {24, 16});
  // The closing {24, 16} gives the stale page and then the waiting page. With 24 stale rows made,
  // the remainder falls to 277 and the total stays 301.
  const auto* stale2 = section(paged, "Overdue a while");
  ASSERT_NE(stale2, nullptr);
  EXPECT_EQ(stale2->items.size(), 24u);
  EXPECT_EQ(stale2->items.size() + stale2->moreRows, 301u);
  EXPECT_EQ(section(paged, "Waiting on them")->items.size(), 16u);

  // Without a way to page, the rest is only counted: the card offers no "more".
  const auto unpaged = DayCardComposer::plan(s, {}, now, r.actions(), nullptr, nullptr, nullptr);
  // The Recorder's own actions have no paging callback, so onMore stays empty even though rows
  // remain.
  EXPECT_FALSE(section(unpaged, "Overdue a while")->onMore);
}

// A day waiting on thousands: its items are read unlabelled and the rows that are shown,
// on the page or ranked, carry the labels and chase copy their items would have had.
TEST_F(DayCardPlanTest, WaitingItemsAreLabelledOnlyWhereTheirRowsAreMade) {
  test::ScopedTimeZone zone("UTC");
  std::vector<StoredCommitment> many;
  for (int i = 0; i < 300; ++i) {
    // Due dates run from 2026-07-20 to 2026-07-27, all still ahead, which leaves the row added
    // after the loop as the one overdue item.
    many.push_back(
        owe("Their part " + std::to_string(i), "2026-07-2" + std::to_string(i % 8), "they_owe"));
  }
  many.push_back(owe("Their overdue part", "2026-07-10", "they_owe"));
  FileMemoryStore(workspace).replaceCommitments("blue", many);
  const auto s = sources();
  ASSERT_EQ(s.partition.waiting.size(), 301u);
  const auto waiting = DayCardComposer::waitingItems(s);
  // Empty chase copy on all 301 items shows that labelling was put off, so code using this list
  // directly must call WaitingOn::label before showing an item.
  EXPECT_EQ(std::count_if(waiting.begin(), waiting.end(),
                          [](const WaitingItem& w) { return !w.chaseCopy.empty(); }),
            0);

  const auto plan = DayCardComposer::plan(s, {}, now, r.actions(), nullptr, nullptr, nullptr);
  std::size_t made = 0;
  for (const auto& section : plan.sections) {
    for (const auto& row : section.items) {
      // Keeps a row if it is owed by the other side or sits in the waiting section, so ranked
      // waiting rows are checked as well as those on the page.
      if (row.direction != "they_owe" && section.label != "Waiting on them") continue;
      // The texts are numbered and therefore unique here, so the description alone finds the item
      // behind a row.
      const auto item = std::find_if(waiting.begin(), waiting.end(), [&](const WaitingItem& w) {
        return w.description == row.description;
      });
      ASSERT_NE(item, waiting.end()) << row.description;
      // Labels the unlabelled item on its own, giving the expected text without going through the
      // plan.
      const WaitingItem labelled = WaitingOn::label(*item);
      EXPECT_EQ(labelled.promisedLabel, WaitingOn::promisedLabel(item->dueDate));
      EXPECT_EQ(row.dateText, labelled.promisedLabel) << row.description;
      if (item->prominent) EXPECT_EQ(row.body.text, labelled.chaseCopy) << row.description;
      ++made;
    }
  }
  // Guards against the loop passing because it skipped everything.
  EXPECT_GE(made, DayCardPages::page + 1);  // the page and the ranked overdue row
}

// The day's ranking looks closely only at the rows that could come first; what it ranks
// must equal the triage's own top rows over every open row, ties at the cut included.
TEST_F(DayCardPlanTest, TheRankedRowsAreTheTriagesTopOfEveryOpenRow) {
  test::ScopedTimeZone zone("UTC");
  // Each case is a function from index to commitment, so the same index always gives the same row
  // and a failure can be repeated.
  struct Case {
    std::string name;
    std::function<StoredCommitment(int)> make;
  };
  const std::vector<Case> cases = {
      {"all tied",
       [](int i) { return owe("Their part " + std::to_string(i), "2026-07-10", "they_owe"); }},
      {"ties at the cut",
       [](int i) {
         // Every seventh row is due from 2026-07-01 to 07-03, the rest on 07-09. Ten of the 200
         // rows, those divisible by 21, share the earliest date. That is more than the ranking
         // holds, so the date alone cannot settle the cut.
         const bool early = i % 7 == 0;
         auto c = owe("Their part " + std::to_string(i),
                      early ? "2026-07-0" + std::to_string(i % 3 + 1) : "2026-07-09", "they_owe");
         // The order of these two steps counts: row 55 matches both, gets a time here and then
         // loses it below, so it ends with no observation time.
         if (i % 5 == 0) c.observedAt = "2026-07-1" + std::to_string(i % 4) + "T08:00:00Z";
         if (i % 11 == 0) c.observedAt.reset();
         return c;
       }},
      {"mixed",
       [](int i) {
         // The six due values mix no date, today, the future, a word that is not a date, and two
         // past days, one of them yesterday.
         const std::vector<std::optional<std::string>> due = {
             std::nullopt, "2026-07-17", "2026-07-30", "friday", "2026-07-02", "2026-07-16"};
         auto c = owe("Their part " + std::to_string(i), due[static_cast<std::size_t>(i) % 6],
                      "they_owe");
         // Row 17 gets 2026-07-18, a day after the current moment, so observation times in the
         // future are covered as well.
         if (i % 4 == 1) c.observedAt = "2026-07-1" + std::to_string(i % 9) + "T08:00:00Z";
         return c;
       }},
  };
  for (const auto& c : cases) {
    std::vector<StoredCommitment> many;
    for (int i = 0; i < 200; ++i) many.push_back(c.make(i));
    FileMemoryStore(workspace).replaceCommitments("blue", many);
    const auto s = sources();
    const auto plan = DayCardComposer::plan(s, {}, now, r.actions(), nullptr, nullptr, nullptr);

    // Every open row as the triage sees it: the work rows and the waiting items.
    std::vector<TriageInput> inputs;
    for (const auto& n : plan.workNudges) {
      const auto& records = s.commitments.at(n.space);
      // Searches from the back so that, when a text is filed more than once, the last record
      // supplies the dates.
      const auto it = std::find_if(records.rbegin(), records.rend(), [&](const auto& record) {
        return record.description == n.description;
      });
      inputs.push_back(
          {n.space, n.company, n.description, "i_owe", it->dueDate, it->observedAt, false});
    }
    for (const auto& w : DayCardComposer::waitingItems(s))
      inputs.push_back(
          {w.space, w.display, w.description, "they_owe", w.dueDate, w.observedAt, false});
    std::vector<std::string> expected;
    // The reference ranking is given every open row with no preselection. Whatever shortcut the
    // plan takes must reach the same keys in the same order.
    for (const auto& ranked : TriagePlan::top(inputs, "2026-07-17", TriagePlan::topCap))
      expected.push_back(ranked.key());
    const auto today = std::find_if(plan.sections.begin(), plan.sections.end(),
                                    [](const auto& s) { return s.label == "Today, in order"; });
    ASSERT_NE(today, plan.sections.end()) << c.name;
    std::vector<std::string> shown;
    for (const auto& row : today->items) shown.push_back(row.key());
    EXPECT_EQ(shown, expected) << c.name;
    // The remainder counts all open rows, not just those looked at closely: with 202 inputs and
    // five ranked, the subtitle must contain "(197)".
    const auto below = "(" + std::to_string(inputs.size() - expected.size()) + ")";
    const std::string subtitle = today->subtitle.value_or("");
    EXPECT_NE(subtitle.find(below), std::string::npos) << c.name << ": " << subtitle;
  }
}

// Rows rank and merge by their written keys ("<space>|<description>") whatever the space
// ids: one id starting another, ids with characters either side of "|" at the join, ids
// holding "|" (two spaces then write one key), one text in every space, a record filed
// twice (its later record decides), and a description both owed and waited on (one row,
// the waiting one). Every row ties but for its key.
TEST_F(DayCardPlanTest, RankedRowsOrderAndMergeByTheirWrittenKeys) {
  test::ScopedTimeZone zone("UTC");
  // Written keys sort differently from ids. "b" comes before "|", so "ab|Chase" precedes "a|Chase"
  // although "a" precedes "ab"; "~" comes after "|", so "a~|Chase" follows both. In the second
  // list, space "x" with text "y|Chase" and space "x|y" with text "Chase" both write "x|y|Chase"
  // and must become one row.
  const std::vector<std::vector<std::string>> cases = {
      {"a", "a b", "a-b", "ab", "a~", "b", "a.b"},
      {"x", "x|y", "x-y", "x|y|z", "x~"},
  };
  for (const auto& ids : cases) {
    // A new folder for each list keeps the fixture's spaces and the previous list's rows out of
    // the ranking.
    test::TempDir folder;
    Workspace space{folder.path()};
    for (const auto& id : ids) {
      space.ensureSpace(id, "Client", "client", CloudPolicy::redacted);
      // Filed twice: the later record is the one that counts.
      std::vector<StoredCommitment> records = {owe("Chase", "2026-07-30", "they_owe")};
      if (id == ids[0]) {
        for (const std::string d : {"y|Chase", "Chase 2"})
          records.push_back(owe(d, "2026-07-10", "they_owe"));
        // The same text is now both waited on and owed. In the second list "x|Chase 2" reaches the
        // top five, so the direction check below does test this merge.
        records.push_back(owe("Chase 2", "2026-07-10", "i_owe"));
      }
      // Comes after the record due 2026-07-30 with the same text. If the earlier one counted, this
      // row would not be overdue and would no longer tie with the others.
      records.push_back(owe("Chase", "2026-07-10", "they_owe"));
      FileMemoryStore(space).replaceCommitments(id, records);
    }
    const auto s = DaySources::read(space, defaults, now);
    const auto plan = DayCardComposer::plan(s, {}, now, r.actions(), nullptr, nullptr, nullptr);
    // With every other criterion tied, the order is plain key order, so a sorted set gives the
    // expected result and merges equal keys on the way. The first list yields nine keys and the
    // second six.
    std::set<std::string> keys;
    for (const auto& n : plan.workNudges) keys.insert(n.space + "|" + n.description);
    for (const auto& w : DayCardComposer::waitingItems(s))
      keys.insert(w.space + "|" + w.description);
    // Stepping topCap places into the set below needs at least that many keys, and one more makes
    // sure a row is really cut.
    ASSERT_GT(keys.size(), TriagePlan::topCap);
    const std::vector<std::string> expected(
        keys.begin(), std::next(keys.begin(), static_cast<std::ptrdiff_t>(TriagePlan::topCap)));

    const auto today = std::find_if(plan.sections.begin(), plan.sections.end(),
                                    [](const auto& s) { return s.label == "Today, in order"; });
    ASSERT_NE(today, plan.sections.end()) << ids[0];
    std::vector<std::string> shown, directions;
    for (const auto& row : today->items) {
      shown.push_back(row.key());
      directions.push_back(row.direction);
    }
    EXPECT_EQ(shown, expected) << ids[0];
    // Checks every ranked row's direction, because a merged row must keep the waiting side even
    // where the operator owes the same text.
    EXPECT_EQ(directions, std::vector<std::string>(expected.size(), "they_owe")) << ids[0];
    const auto below = "(" + std::to_string(keys.size() - expected.size()) + ")";
    EXPECT_NE(today->subtitle.value_or("").find(below), std::string::npos)
        << ids[0] << ": " << today->subtitle.value_or("");
  }
}

// The plan makes only the nudges it keeps; they must be those the whole scan keeps, in
// its order: ties between equal texts (two spaces of one display name), texts that are
// prefixes of others, resolved, snoozed, triaged, stale and undated records.
TEST_F(DayCardPlanTest, TheKeptNudgesAreThoseOfTheWholeScan) {
  // Has the same display name as acme but another id, so nudges from the two spaces can look alike
  // on the card and their order depends on how such ties are settled.
  workspace.ensureSpace("acme-east", "Acme", "client", CloudPolicy::redacted);
  const std::vector<std::optional<std::string>> due = {
      std::nullopt, "2026-07-17", "2026-07-18", "2026-07-19", "2026-07-30", "2026-07-16",
      "2026-07-02", "2026-06-01", "friday",     " ",          "2026-07-09", "2026-07-10"};
  const std::vector<std::string> texts = {"Send", "Send the deck", "Send the deck (draft)", "Pay",
                                          "Renew"};
  std::size_t staleSeen = 0;
  // Three records per space leave places free, while the larger counts overfill the lists and
  // force a cut.
  for (const int count : {3, 40, 240}) {
    for (const std::string space : {"acme", "acme-east", "blue"}) {
      std::vector<StoredCommitment> records;
      for (int i = 0; i < count; ++i) {
        const auto n = static_cast<std::size_t>(i);
        // Every third row gets a number, so row 21 becomes "Send the deck 3", while the others
        // repeat a bare text and create duplicates. Stepping the due index by 7 over twelve
        // entries visits all of them, and the length of the space id shifts the starting point.
        auto c = owe(texts[n % texts.size()] + (i % 3 ? "" : " " + std::to_string(i / 7)),
                     due[(n * 7 + space.size()) % due.size()], i % 9 == 4 ? "they_owe" : "i_owe");
        // Row 13 is where this meets the "they_owe" direction above: it becomes "Review Pay", the
        // operator's own work filed under the other side.
        if (i % 8 == 5) c.description = "Review " + c.description;  // own work filed as theirs
        if (i % 13 == 6) c.triaged = true;
        records.push_back(c);
      }
      FileMemoryStore(workspace).replaceCommitments(space, records);
    }
    ResolutionLedger(workspace).resolve("acme", "Send the deck", CommitmentResolution::Status::done,
                                        std::nullopt, "2026-07-17T09:00:00Z");
    SnoozeLedger(workspace).snooze("blue", "Pay", "2026-07-17");
    for (const int stale : {0, 7, 30}) {
      // Must be stored before sources() is called, because the snapshot is made from these
      // defaults.
      defaults.set(AgingConfig::staleDaysKey, stale);
      const auto s = sources();
      // The reference path builds every current nudge and then splits the full list; openSplit on
      // the next line has to give the same result from the same snapshot.
      const auto whole = DayCardComposer::split(DayCardComposer::currentNudges(s));
      const auto kept = DayCardComposer::openSplit(s);
      // Compares whole nudges in sequence, so a wrong order or one differing field fails just as a
      // missing nudge does.
      EXPECT_EQ(kept.work, whole.work) << count << " records, stale after " << stale;
      EXPECT_EQ(kept.stale, whole.stale) << count << " records, stale after " << stale;
      // Ten means that all six urgent and all four other places are filled, so the cut was put to
      // the test and not just passed through.
      if (count > 3) EXPECT_EQ(whole.work.size(), 10u) << count << ", " << stale;
      staleSeen += whole.stale.size();
    }
  }
  // Summed over all nine rounds, this makes sure the stale comparisons were not mostly between
  // empty lists.
  EXPECT_GT(staleSeen, 100u);
}

}  // namespace
}  // namespace lumo
