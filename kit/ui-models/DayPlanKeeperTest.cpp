#include "kit/ui-models/DayPlanKeeper.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "kit/base/FileStamp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/StampSource.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

using Status = CommitmentResolution::Status;

StoredCommitment record(const std::string& description, const std::string& direction,
                        std::optional<std::string> due) {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.dueDate = std::move(due);
  c.observedAt = "2026-07-10T09:00:00Z";
  return c;
}

class Calls final : public CallHistoryReader {
 public:
  std::vector<CallRecord> list() const override { return calls; }
  bool hasRecord(const std::string&) const override { return false; }
  std::vector<CallRecord> calls;
};

// Everything a row shows, section by section, as text to compare and print.
std::string describe(const DayCardPlan& plan) {
  std::string out = plan.title + " | " + plan.endStateDate + " | work " +
                    std::to_string(plan.workCount) + " props " +
                    std::to_string(plan.proposalCount) + (plan.empty ? " empty" : "") + "\n";
  for (const auto& s : plan.sections) {
    out += "## " + s.label.value_or("-") + " (" + std::to_string(s.moreRows) + " more)\n";
    for (const auto& i : s.items)
      out += "  " + i.key() + " · " + i.body.text + " · " + i.dateText + " · " + i.reason + " · " +
             i.provenance.value_or("") + " · " + i.actText() + "\n";
  }
  for (const auto& n : plan.workNudges) out += "  work: " + n.space + "|" + n.description + "\n";
  return out;
}

class DayPlanKeeperTest : public ::testing::Test {
 public:
  explicit DayPlanKeeperTest(std::size_t parts = DayPlanKeeper::kParts)
      : workspace(dir.path()), request{workspace}, keeper(parts) {
    workspace.scaffold("Ada Lovelace");
    std::vector<StoredCommitment> acme, blue;
    // Far more stale, waiting and due rows than a page shows, in both spaces: the rows a
    // space keeps for the plan are its first of each kind, and the rest are only counted.
    for (int i = 0; i < 30; ++i) {
      acme.push_back(record("Acme overdue " + std::to_string(i), "i_owe",
                            "2026-06-0" + std::to_string(1 + i % 9)));
      blue.push_back(record("Blue waits on " + std::to_string(i), "they_owe",
                            "2026-07-0" + std::to_string(1 + i % 5)));
    }
    for (int i = 0; i < 9; ++i) {
      acme.push_back(record("Acme due today " + std::to_string(i), "i_owe", "2026-07-16"));
      blue.push_back(record("Blue due " + std::to_string(i), "i_owe",
                            "2026-07-1" + std::to_string(4 + i % 4)));
      blue.push_back(
          record("Blue overdue " + std::to_string(i), "i_owe", "2026-06-2" + std::to_string(i)));
    }
    // Records sharing a description share a key: the last one's facts, one row.
    blue.push_back(record("Blue waits on 27", "they_owe", "2026-06-11"));
    acme.push_back(record("Acme overdue 28", "they_owe", "2026-07-02"));
    acme.push_back(record("Send the deck", "i_owe", "2026-07-16"));
    acme.push_back(record("Renew the domain", "i_owe", "2026-07-19"));
    blue.push_back(record("Café für Zoë", "i_owe", "2026-07-15"));
    // What a row reads of a record beyond its text: where it was last seen, the call it
    // came from, whether it was triaged.
    auto fromCall = record("Ben sends the signed contract", "they_owe", "2026-07-14");
    fromCall.originCallFile = "calls/2026-07-10T09-00-00Z.json";
    fromCall.originSegmentIndex = 4;
    fromCall.lastContext =
        LastContext{"org.mozilla.thunderbird", "Thunderbird", std::nullopt, "Inbox"};
    fromCall.sourceFile = "call:2026-07-10";
    blue.push_back(fromCall);
    auto triaged = record("Sort the receipts", "i_owe", std::nullopt);
    triaged.triaged = true;
    acme.push_back(triaged);
    auto kept = record("Book the venue", "i_owe", "2026-07-16");
    kept.triaged = false;
    kept.lastContext = LastContext{std::nullopt, std::nullopt, "/home/ada/venue.pdf", std::nullopt};
    acme.push_back(kept);
    // A description longer than a short length field holds, and a direction the rules do
    // not know (kept as written).
    std::string longer = "Write the long brief";
    while (longer.size() < 300) longer += " and then some more of it";
    acme.push_back(record(longer, "i_owe", "2026-07-16"));
    acme.push_back(record("Split with Blue", "both", "2026-07-16"));
    acme.push_back(record("Résumé to Zoë", "i_owe", "2026-07-21"));
    space("acme", "Acme", acme);
    space("blue-harbor", "Blue Harbor", blue);
    request.now = now;
    request.calls = calls;
    request.actions.done = [](const BriefItem&) {};
    request.actions.keepProposal = [](const BriefItem&) {};
    request.actions.rejectProposal = [](const BriefItem&) {};
    request.actions.moreStale = [] {};
    request.actions.moreWaiting = [] {};
  }

  void space(const std::string& id, const std::string& display,
             const std::vector<StoredCommitment>& items) {
    workspace.ensureSpace(id, display, "client", CloudPolicy::redacted);
    FileMemoryStore(workspace).replaceCommitments(id, items);
  }

  // The keeper's plan, checked against a whole read's (`read`: one already made of the files
  // as they are, for another page).
  DayPlanKeeper::Made plan(const std::string& step,
                           const DayPlanKeeper::WholeRead* read = nullptr) {
    request.now = now;
    auto made = keeper.plan(request);
    EXPECT_EQ(describe(made.plan),
              describe(read ? read->plan(request) : DayPlanKeeper::planFromRead(request)))
        << step;
    return made;
  }

  // The files the last plan decoded, relative to the workspace.
  std::multiset<std::string> decoded() const {
    std::multiset<std::string> files;
    for (const auto& file : keeper.decodedLast())
      files.insert(file.lexically_relative(workspace.root()).string());
    return files;
  }

  test::TempDir dir;
  Workspace workspace;
  TimePoint now = *parseIso("2026-07-16T10:00:00Z");
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  DayPlanRequest request;
  DayPlanKeeper keeper;
};

// The same with the spaces' summaries merged in a given number of parts: every space in
// one part, a few spaces sharing each, or (the keeper's own count) mostly one space each.
class DayPlanKeeperParts : public DayPlanKeeperTest,
                           public ::testing::WithParamInterface<std::size_t> {
 public:
  DayPlanKeeperParts() : DayPlanKeeperTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Parts, DayPlanKeeperParts,
                         ::testing::Values(DayPlanKeeper::kParts, std::size_t{1}, std::size_t{3}));

// Each change the plan reads makes a new read, and the plan equals a whole read's after
// every step; then, at rest, the kept plan holds: nothing is read and its version stays.
// What the plan does not read (the agent folder's logs, the hour) reads nothing.
TEST_P(DayPlanKeeperParts, ReadsAgainOnlyWhenWhatItReadsChanged) {
  struct Step {
    std::string what;
    std::function<void(DayPlanKeeperTest&)> run;
    bool read = true;
    std::multiset<std::string> decodes = {};  // only the files that changed
    // The spaces whose summary is made again (none: every space's is kept).
    std::set<std::string> summarizes = {};
    // Verdicts appended in place: of the ledger only the appended bytes are decoded.
    bool appends = false;
  };
  const std::set<std::string> both = {"acme", "blue-harbor"};
  const auto inAnotherProcess = [](const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      body();
      ::_exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
  };
  const std::string ledger = "agent/commitment-resolutions.json";
  const ResolutionLedger verdicts(workspace);
  const std::vector<Step> steps = {
      {"a row done",
       [&](auto&) {
         verdicts.resolve("acme", "Send the deck", Status::done, std::nullopt,
                          "2026-07-16T09:30:00Z");
       },
       true,
       {ledger},
       {"acme"}},
      {"a waiting row dismissed, one snoozed to a later day",
       [&](auto&) {
         verdicts.resolve("blue-harbor", "Blue waits on 3", Status::dismissed, std::nullopt, "x");
         verdicts.resolve("acme", "Acme overdue 4", Status::snoozed, "2026-07-20",
                          "2026-07-16T09:31:00Z");
       },
       true,
       {ledger},
       both,
       true},
      {"a verdict in the other Unicode spelling",
       [&](auto&) {
         verdicts.resolve("blue-harbor", "Cafe\xCC\x81 fu\xCC\x88r Zoe\xCC\x88", Status::done,
                          std::nullopt, "x");
       },
       true,
       {ledger},
       {"blue-harbor"},
       true},
      {"a shown row done in the other Unicode spelling",
       [&](auto&) {
         verdicts.resolve("acme", "Re\xCC\x81sume\xCC\x81 to Zoe\xCC\x88", Status::done,
                          std::nullopt, "x");
       },
       true,
       {ledger},
       {"acme"},
       true},
      // A snooze hides its key as written: only its space's summary is made again.
      {"snoozed for today",
       [&](auto& t) { SnoozeLedger(t.workspace).snooze("acme", "Renew the domain", "2026-07-16"); },
       true,
       {"agent/snoozed.json"},
       {"acme"}},
      {"a waiting row snoozed, then the first snooze lifted",
       [&](auto& t) {
         const SnoozeLedger snoozes(t.workspace);
         snoozes.snooze("blue-harbor", "Blue waits on 2", "2026-07-16");
         snoozes.unsnooze("acme|Renew the domain", "2026-07-16");
       },
       true,
       {"agent/snoozed.json"},
       both},
      {"snoozed again",
       [&](auto& t) { SnoozeLedger(t.workspace).snooze("acme", "Renew the domain", "2026-07-16"); },
       true,
       {"agent/snoozed.json"},
       {"acme"}},
      // The ledger rewritten without it: only the space whose key's latest verdict changed.
      {"the last verdict undone",
       [&](auto&) { verdicts.undoLast("acme|Send the deck"); },
       true,
       {ledger},
       {"acme"}},
      {"a commitment added",
       [&](auto& t) {
         FileMemoryStore(t.workspace)
             .addCommitments("acme", {record("Pay the invoice", "i_owe", "2026-07-16")});
       },
       true,
       {"spaces/acme/commitments.json"},
       {"acme"}},
      {"a proposal staged",
       [&](auto& t) {
         PendingStore(t.workspace, nullptr)
             .stage(std::string("blue-harbor"),
                    {record("Call the printer", "i_owe", std::nullopt)});
       },
       true,
       {"spaces/blue-harbor/pending.json"}},
      {"a space's people learned",
       [&](auto& t) {
         SpaceSignals s;
         s.spaceID = "acme";
         s.people = {"ana@acme.example"};
         SignalsStore(t.workspace).save(s);
       },
       true,
       {"spaces/acme/signals.json"}},
      // Its people are read only when one of its rows is among the work rows (here the
      // other spaces' rows fill them).
      {"a space created",
       [&](auto& t) { t.space("nowhere", "Nowhere", {record("Ghost", "i_owe", "2026-07-15")}); },
       true,
       {"spaces/nowhere/SPACE.md", "spaces/nowhere/commitments.json",
        "spaces/nowhere/pending.json"},
       {"nowhere"}},
      {"a space's display renamed",
       [&](auto& t) {
         writeFileAtomically(t.workspace.spaceDir("nowhere") / "SPACE.md",
                             "# Somewhere\n\nrole: client\ncloud_policy: redacted\n");
       },
       true,
       {"spaces/nowhere/SPACE.md"},
       {"nowhere"}},
      {"a space removed",
       [&](auto& t) { std::filesystem::remove_all(t.workspace.spaceDir("nowhere")); }},
      // Its rows come first in every section: while it stands, the rows of the spaces it
      // shares a part with that it pushes off the page are left out of that part.
      {"a space whose rows come first created",
       [&](auto& t) {
         std::vector<StoredCommitment> first;
         for (int i = 0; i < 12; ++i) {
           const auto n = std::to_string(i);
           first.push_back(record("First stale " + n, "i_owe", "2026-05-0" + n.substr(0, 1)));
           first.push_back(record("First due " + n, "i_owe", "2026-07-1" + std::to_string(i % 6)));
           first.push_back(record("First waits on " + n, "they_owe", "2026-06-0" + n.substr(0, 1)));
         }
         t.space("first", "First", first);
       },
       true,
       {"spaces/first/SPACE.md", "spaces/first/commitments.json", "spaces/first/pending.json"},
       {"first"}},
      {"that space removed",
       [&](auto& t) { std::filesystem::remove_all(t.workspace.spaceDir("first")); }},
      {"the operator renamed",
       [&](auto& t) { writeFileAtomically(t.workspace.agentDir() / "USER.md", "name: Grace\n"); },
       true,
       {"agent/USER.md"},
       both},
      {"the store the workspace names written out",
       [&](auto& t) {
         writeFileAtomically(t.workspace.agentDir() / "store.json", "{\"backend\": \"file\"}\n");
       },
       true,
       {"spaces/acme/commitments.json", "spaces/blue-harbor/commitments.json"},
       both},
      {"a reply prepared for a space", [&](auto& t) { t.request.drafted = {"acme"}; }},
      {"the waiting nudge setting changed",
       [&](auto& t) { t.request.waiting.nudgeAfterDays = 2; },
       true,
       {},
       both},
      // A further page takes its rows from the spaces' kept orders: no summary made again.
      {"the next page of stale rows", [&](auto& t) { t.request.pages.stale = 16; }, true, {}, {}},
      {"the first page again",
       [&](auto& t) { t.request.pages.stale = DayCardPages::page; },
       true,
       {},
       {}},
      {"the next page once more", [&](auto& t) { t.request.pages.stale = 16; }, true, {}, {}},
      {"the next page of waiting rows",
       [&](auto& t) { t.request.pages.waiting = 16; },
       true,
       {},
       {}},
      {"the first page of waiting rows again",
       [&](auto& t) { t.request.pages.waiting = DayCardPages::page; },
       true,
       {},
       {}},
      {"a promise caught",
       [&](auto& t) {
         PromiseSection promises;
         promises.label = "Promised on screen";
         PromiseRow row;
         row.space = "acme";
         row.description = "send the slides";
         row.body = "Send the slides";
         promises.rows = {row};
         t.request.promises = promises;
         t.request.actions.promiseDone = [](const PromiseRow&) {};
         t.request.actions.promiseDrop = [](const PromiseRow&) {};
       }},
      {"evidence for a row",
       [&](auto& t) {
         EvidenceEntry entry;
         entry.provenance = "Jul 15";
         t.request.evidence =
             std::make_shared<const EvidenceIndex>(EvidenceIndex{{"acme|Pay the invoice", entry}});
       }},
      {"the same evidence found again",
       [&](auto& t) {
         t.request.evidence = std::make_shared<const EvidenceIndex>(*t.request.evidence);
       },
       false},
      {"a trace and an inbox line",
       [&](auto& t) {
         ResolveTrace trace;
         trace.app = "gedit";
         TraceLog(t.workspace).append(trace);
         t.workspace.appendInbox({"a line in the inbox"});
       },
       false},
      {"a later hour: the title greets anew", [&](auto& t) { t.now += std::chrono::hours(5); },
       false},
      {"a call just ended",
       [&](auto& t) {
         CallRecord call;
         call.startedAt = "2026-07-16T14:30:00Z";
         call.endedAt = "2026-07-16T14:40:00Z";
         call.artifact.spaceID = "acme";
         call.artifact.spaceDisplay = "Acme";
         t.calls->calls = {call};
       },
       false},
      {"a verdict appended by another process",
       [&](auto& t) {
         const pid_t child = ::fork();
         if (child == 0) {
           ResolutionLedger(t.workspace)
               .resolve("blue-harbor", "Blue waits on 5", Status::done, std::nullopt,
                        "2026-07-16T09:32:00Z");
           ::_exit(0);
         }
         int status = -1;
         ::waitpid(child, &status, 0);
         EXPECT_EQ(status, 0);
       },
       true,
       {ledger},
       {"blue-harbor"},
       true},
      {"a space's folder renamed",
       [&](auto& t) {
         std::filesystem::rename(t.workspace.spaceDir("blue-harbor"),
                                 t.workspace.spaceDir("blue-bay"));
       },
       true,
       {"spaces/blue-bay/SPACE.md", "spaces/blue-bay/commitments.json",
        "spaces/blue-bay/pending.json"},
       {"blue-bay"}},
      {"spaces created and one removed at once",
       [&](auto& t) {
         t.space("north", "North", {record("North due", "i_owe", "2026-07-15")});
         t.space("south", "South", {record("South waits", "they_owe", "2026-07-01")});
         std::filesystem::remove_all(t.workspace.spaceDir("blue-bay"));
       },
       true,
       {"spaces/north/SPACE.md", "spaces/north/commitments.json", "spaces/north/pending.json",
        "spaces/south/SPACE.md", "spaces/south/commitments.json", "spaces/south/pending.json"},
       {"north", "south"}},
      {"a folder in spaces without a header",
       [&](auto& t) {
         std::filesystem::create_directories(t.workspace.spacesDir() / "drafts");
         writeFileAtomically(t.workspace.spacesDir() / "drafts" / "commitments.json", "[]");
       },
       false},
      {"a new day",
       [&](auto& t) { t.now += std::chrono::hours(24); },
       true,
       {"agent/snoozed.json"},
       {"acme", "north", "south"}},
      // Past 500 records more than half stale: the ledger is compacted and replaced.
      {"a compaction by another process",
       [&](auto& t) {
         inAnotherProcess([&] {
           const ResolutionLedger ledger(t.workspace);
           for (int i = 0; i < 520; ++i)
             ledger.resolve("north", "North due", Status::done, std::nullopt, "x");
         });
       },
       true,
       {ledger},
       {"north"}},
      {"a verdict being appended (its record cut)",
       [&](auto& t) {
         const auto file = ResolutionLedger(t.workspace).url();
         const auto bytes = *readFile(file);
         std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary)
                 .seekp(static_cast<std::streamoff>(bytes.size() - 2))
             << ",\n  {\n    \"at\": \"x\",\n    \"key\": \"south|South wai";
       },
       false},
      {"the verdict's append finished",
       [&](auto& t) {
         std::ofstream(ResolutionLedger(t.workspace).url(), std::ios::app | std::ios::binary)
             << "ts\",\n    \"status\": \"done\"\n  }\n]";
       },
       true,
       {ledger},
       {"south"}},
      // A space id may hold "|": a key then names each space its text before a "|" is.
      {"a space whose id holds a bar",
       [&](auto& t) {
         t.space("ops|eu", "Ops EU",
                 {record("Ship the kit", "i_owe", "2026-07-15"),
                  record("Book the hall", "i_owe", "2026-07-16")});
       },
       true,
       {"spaces/ops|eu/SPACE.md", "spaces/ops|eu/commitments.json", "spaces/ops|eu/pending.json"},
       {"ops|eu"}},
      {"a verdict whose key it begins",
       [&](auto&) { verdicts.resolve("ops", "eu|Ship the kit", Status::done, std::nullopt, "x"); },
       true,
       {ledger},
       {"ops|eu"},
       true},
      // Two spaces holding one key ("ops" + "eu|Book the hall"): summaries of each alone
      // would miss that one's verdict or rank is the other's; the plan reads every record.
      {"the space its id begins with created, holding one of its keys",
       [&](auto& t) {
         t.space("ops", "Ops",
                 {record("eu|Book the hall", "they_owe", "2026-07-01"),
                  record("Order chairs", "i_owe", "2026-07-15")});
       },
       true,
       {"spaces/ops/SPACE.md", "spaces/ops/commitments.json", "spaces/ops/pending.json"}},
      {"that space removed",
       [&](auto& t) { std::filesystem::remove_all(t.workspace.spaceDir("ops")); }},
  };
  const auto first = plan("first read");
  EXPECT_TRUE(first.read);
  const auto ledgerSize = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(verdicts.url(), ec);
    return ec ? 0 : size;
  };
  for (const auto& step : steps) {
    const int reads = keeper.reads();
    const auto sizeBefore = ledgerSize();
    const auto followedBefore = ResolutionLedger::followedBytes();
    step.run(*this);
    const auto made = plan(step.what);
    if (step.appends) {
      // The appended records and the array's new end ("\n]" replaced), nothing before.
      EXPECT_EQ(ResolutionLedger::followedBytes() - followedBefore, ledgerSize() - sizeBefore + 2)
          << step.what;
    }
    EXPECT_EQ(made.read, step.read) << step.what;
    const auto summarized = keeper.summarizedLast();
    EXPECT_EQ(std::set<std::string>(summarized.begin(), summarized.end()), step.summarizes)
        << step.what;
    EXPECT_EQ(keeper.reads(), reads + (step.read ? 1 : 0)) << step.what;
    EXPECT_EQ(decoded(), step.decodes) << step.what;
    // A summarized space's part is merged again with it.
    const auto merged = keeper.mergedLast();
    for (const auto& id : summarized)
      EXPECT_EQ(std::count(merged.begin(), merged.end(), id), 1) << step.what << ": " << id;
    for (int i = 0; i < 3; ++i) {
      const auto again = plan(step.what + ", then at rest");
      EXPECT_FALSE(again.read) << step.what;
      EXPECT_EQ(again.version, made.version) << step.what;
      EXPECT_TRUE(decoded().empty()) << step.what;
      EXPECT_TRUE(keeper.summarizedLast().empty()) << step.what;
      EXPECT_TRUE(keeper.mergedLast().empty()) << step.what;
    }
  }
  EXPECT_EQ(keeper.reads(),
            1 + static_cast<int>(std::count_if(steps.begin(), steps.end(),
                                               [](const Step& s) { return s.read; })));
}

// Forty spaces merged in eight parts: a change composes its own space's summary and merges
// only the spaces of its part (the card is made from every part's rows), where every
// space's rows were composed before. A new or removed space merges its part alone; what
// every row depends on (a setting) merges every part. The plan equals a whole read's.
class DayPlanKeeperManySpaces : public DayPlanKeeperTest {
 public:
  DayPlanKeeperManySpaces() : DayPlanKeeperTest(8) {}
};

TEST_F(DayPlanKeeperManySpaces, AChangeMergesOnlyItsPart) {
  const auto id = [](int i) { return "client-" + std::to_string(100 + i); };
  // Rows that compete across spaces: overdue and due work, stale work, waiting rows.
  const auto rows = [](const std::string& name, int i) {
    std::vector<StoredCommitment> items;
    for (int k = 0; k < 4; ++k) {
      items.push_back(record(name + " overdue " + std::to_string(k), "i_owe",
                             "2026-07-" + std::to_string(10 + (i + k) % 6)));
      items.push_back(record(name + " stale " + std::to_string(k), "i_owe",
                             "2026-05-" + std::to_string(10 + (i * 3 + k) % 19)));
      items.push_back(record(name + " waits on " + std::to_string(k), "they_owe",
                             "2026-07-0" + std::to_string(1 + (i + k) % 9)));
    }
    items.push_back(record(name + " due today", "i_owe", "2026-07-16"));
    return items;
  };
  std::vector<std::string> ids;
  for (int i = 0; i < 40; ++i) {
    ids.push_back(id(i));
    space(id(i), "Client " + std::to_string(i), rows(id(i), i));
  }
  plan("first read");
  const ResolutionLedger verdicts(workspace);
  struct Step {
    std::string what;
    std::function<void()> run;
    std::set<std::string> summarizes;
    std::set<std::string> parts;  // the spaces whose parts are merged again
  };
  const std::vector<Step> steps = {
      {"a commitment added",
       [&] {
         FileMemoryStore(workspace).addCommitments(id(7),
                                                   {record("Urgent", "i_owe", "2026-07-01")});
       },
       {id(7)},
       {id(7)}},
      {"a row done",
       [&] { verdicts.resolve(id(13), id(13) + " due today", Status::done, std::nullopt, "x"); },
       {id(13)},
       {id(13)}},
      {"a space created",
       [&] { space(id(40), "Client 40", rows(id(40), 40)); },
       {id(40)},
       {id(40)}},
      {"a space removed",
       [&] { std::filesystem::remove_all(workspace.spaceDir(id(21))); },
       {},
       {id(21)}},
      {"its first rows done in every space of a part",
       [&] {
         for (const auto& other : ids)
           if (other != id(21) && keeper.partOf(other) == keeper.partOf(id(3)))
             verdicts.resolve(other, other + " overdue 0", Status::done, std::nullopt, "x");
       },
       {},
       {id(3)}},
  };
  ids.push_back(id(40));
  for (const auto& step : steps) {
    step.run();
    plan(step.what);
    std::set<std::string> expected;
    for (const auto& other : ids) {
      if (!FileStamp::of(workspace.spaceDir(other) / "SPACE.md")) continue;
      for (const auto& changed : step.parts)
        if (keeper.partOf(other) == keeper.partOf(changed)) expected.insert(other);
    }
    const auto merged = keeper.mergedLast();
    EXPECT_EQ(std::set<std::string>(merged.begin(), merged.end()), expected) << step.what;
    EXPECT_LT(merged.size(), ids.size() / 2) << step.what << ": not every space merged";
    if (!step.summarizes.empty()) {
      const auto summarized = keeper.summarizedLast();
      EXPECT_EQ(std::set<std::string>(summarized.begin(), summarized.end()), step.summarizes)
          << step.what;
    }
  }
  request.waiting.nudgeAfterDays = 2;
  plan("a setting every row depends on");
  EXPECT_EQ(keeper.mergedLast().size(), ids.size() - 1 + 2) << "every space, acme and blue";
}

// Pages reached by "more", many deep and past the last row, after changes of every kind:
// each equals a fresh whole read's page, and none summarizes a space or merges a part (its
// further rows come from the spaces' kept orders). Twelve spaces in four parts hold stale
// rows, waiting rows dated, past, undated and seen long ago, and rows tying across spaces
// (two spaces of one name, one description and due day in several spaces).
class DayPlanKeeperPages : public DayPlanKeeperTest {
 public:
  DayPlanKeeperPages() : DayPlanKeeperTest(4) {}

  static std::vector<StoredCommitment> rows(int i) {
    std::vector<StoredCommitment> items;
    const auto n = [](int k) { return std::to_string(k); };
    for (int k = 0; k < 6 + i % 5; ++k) {
      // Stale: a few due days shared by every space, so rows tie across spaces but for text.
      items.push_back(record(k % 3 ? "Stale item " + n(i) + "-" + n(k) : "Shared stale " + n(k),
                             "i_owe", "2026-05-1" + n((i + k) % 4)));
      auto waits = record("Waits on " + n(k) + " for " + n(i), "they_owe",
                          k % 4 == 0   ? std::optional<std::string>()
                          : k % 4 == 1 ? std::optional<std::string>("2026-07-2" + n(k % 9))
                          : k % 4 == 2 ? std::optional<std::string>("2026-06-1" + n(i % 3))
                                       : std::optional<std::string>("soon"));
      if (k % 5 == 0) waits.observedAt = "2026-06-01T08:00:00Z";  // seen long ago: prominent
      items.push_back(waits);
    }
    if (i % 4 == 0) items.push_back(record("Undated task " + n(i), "i_owe", std::nullopt));
    return items;
  }

  void build() {
    for (const auto& id : {"acme", "blue-harbor"})
      std::filesystem::remove_all(workspace.spaceDir(id));
    for (int i = 0; i < 12; ++i) {
      // Two spaces share a name: their rows order by text alone.
      const bool twin = i == 3 || i == 8;
      auto items = rows(i);
      if (twin) {
        // The same row in both: only their places in the workspace order them.
        items.push_back(record("Twin stale", "i_owe", "2026-05-05"));
        items.push_back(record("Twin waits", "they_owe", "2026-06-05"));
      }
      space("client-" + std::to_string(10 + i), twin ? "Twin Co" : "Client " + std::to_string(i),
            items);
    }
    // A space whose records carry no dates at all.
    space("undated", "Undated",
          {record("No date one", "i_owe", std::nullopt),
           record("No date waits", "they_owe", std::nullopt)});
  }

  // Every page of stale rows, then of waiting rows, then both, until one past the last.
  void walk(const std::string& after,
            const std::vector<const char*>& kinds = {"stale", "waiting", "both"}) {
    const std::size_t page = DayCardPages::page;
    // The files stay as they are over the walk: every page is checked against one whole read.
    request.now = now;
    const DayPlanKeeper::WholeRead read(request);
    for (const auto* which : kinds) {
      for (std::size_t shown = page;; shown += page) {
        request.pages = {};
        if (std::string(which) != "waiting") request.pages.stale = shown;
        if (std::string(which) != "stale") request.pages.waiting = shown;
        const auto what = after + ", " + which + " page " + std::to_string(shown / page);
        const auto made = plan(what, &read);
        EXPECT_TRUE(keeper.summarizedLast().empty()) << what;
        EXPECT_TRUE(keeper.mergedLast().empty()) << what;
        const bool more = std::any_of(
            made.plan.sections.begin(), made.plan.sections.end(), [&](const CardSection& s) {
              const auto label = s.label.value_or("");
              return s.moreRows > 0 &&
                     ((label == "Overdue a while" && std::string(which) != "waiting") ||
                      (label == "Waiting on them" && std::string(which) != "stale"));
            });
        if (!more) break;  // the last page: nothing left to ask for
        ASSERT_LT(shown, 40 * page) << what << ": pages without end";
      }
    }
    request.pages = {};
    plan(after + ", the first page again", &read);
  }
};

TEST_F(DayPlanKeeperPages, EveryPageEqualsAWholeReadsAfterEveryChange) {
  build();
  plan("first read");
  const ResolutionLedger verdicts(workspace);
  const SnoozeLedger snoozes(workspace);
  struct Step {
    std::string what;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"as built", [] {}},
      {"stale rows done across pages",
       [&] {
         for (int i = 0; i < 12; i += 2)
           verdicts.resolve("client-" + std::to_string(10 + i), "Shared stale 0", Status::done,
                            std::nullopt, "x");
         verdicts.resolve("client-15", "Stale item 5-4", Status::done, std::nullopt, "x");
       }},
      {"waiting rows dismissed and snoozed to a later day",
       [&] {
         verdicts.resolve("client-12", "Waits on 1 for 2", Status::dismissed, std::nullopt, "x");
         verdicts.resolve("client-19", "Waits on 5 for 9", Status::snoozed, "2026-07-30",
                          "2026-07-16T09:00:00Z");
       }},
      {"rows snoozed for today",
       [&] {
         snoozes.snooze("client-11", "Shared stale 3", "2026-07-16");
         snoozes.snooze("client-20", "Waits on 0 for 10", "2026-07-16");
       }},
      {"a stale row added that sorts first",
       [&] {
         FileMemoryStore(workspace).addCommitments(
             "client-17", {record("Aaa first of all", "i_owe", "2026-04-01")});
       }},
      {"a space added whose rows tie with the others",
       [&] { space("client-30", "Client 0", rows(0)); }},
      {"a space removed", [&] { std::filesystem::remove_all(workspace.spaceDir("client-14")); }},
      {"the stale setting changed", [&] { request.aging.staleAfterDays = 40; }},
      {"the waiting nudge setting changed", [&] { request.waiting.nudgeAfterDays = 60; }},
      {"a new day", [&] { now += std::chrono::hours(24 * 20); }},
  };
  for (const auto& step : steps) {
    step.run();
    request.pages = {};
    plan(step.what);
    walk(step.what);
  }
}

// A space of more rows than 16 bits count, its open rows past them: the kept orders widen
// (two bytes an index fit any real space), and a deeper page still takes the right rows.
TEST_F(DayPlanKeeperPages, ASpacePastSixteenBitsOfRowsPagesAsAWholeRead) {
  build();
  std::vector<StoredCommitment> items;
  items.reserve(65537 + 16);  // a record moved on each growth costs more than its making
  for (int k = 0; k <= 65536; ++k)
    items.push_back(record("Later " + std::to_string(k), "i_owe", "2027-01-01"));
  for (auto& row : rows(7)) items.push_back(std::move(row));
  space("client-40", "Client 40", items);
  plan("first read");
  walk("a space past 65,535 rows", {"both"});  // each page reads 65,000 rows whole
}

// What a summon shows before the worker's check: the last plan, its title and date for the
// moment it shows, nothing read; none before the first plan, on another day, for a paged
// plan or one that showed nothing.
TEST_F(DayPlanKeeperTest, KeepsTheLastPlanToShowAtOnce) {
  EXPECT_FALSE(keeper.kept(now));
  const auto made = plan("first read");
  const auto later = now + std::chrono::hours(8);
  auto kept = keeper.kept(later);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->version, made.version);
  request.now = later;
  EXPECT_EQ(describe(kept->plan), describe(DayPlanKeeper::planFromRead(request)));
  EXPECT_FALSE(keeper.kept(now + std::chrono::hours(24))) << "another day";

  // A read that shows the same rows keeps the version: the card on screen stays.
  FileMemoryStore(workspace).addCommitments("acme",
                                            {record("Acme overdue 0", "i_owe", "2026-06-01")});
  const auto same = plan("a duplicate record");
  EXPECT_TRUE(same.read);

  request.pages.stale = 16;
  plan("a later page");
  EXPECT_FALSE(keeper.kept(now)) << "paged";
  request.pages = {};
  plan("the first page again");
  EXPECT_TRUE(keeper.kept(now));

  for (const auto& id : {"acme", "blue-harbor"})
    std::filesystem::remove_all(workspace.spaceDir(id));
  const auto empty = plan("nothing left");
  EXPECT_TRUE(empty.plan.empty);
  EXPECT_FALSE(keeper.kept(now)) << "an empty day";

  keeper.forget();
  EXPECT_FALSE(keeper.kept(now));
  EXPECT_TRUE(plan("after forget").read);
  EXPECT_EQ(decoded().count("agent/commitment-resolutions.json"), 1u) << "decoded again";
}

// The keeper holds dates and times as numbers where they read back exactly as written, and
// as text otherwise: either way its plan equals a whole read's, rows and verdicts alike.
TEST_F(DayPlanKeeperTest, KeepsEveryDateAndTimeAsWritten) {
  std::vector<StoredCommitment> dated;
  for (const auto& [due, observed] :
       std::vector<std::pair<std::string, std::string>>{{"2028-02-29", "2026-07-10T23:59:59Z"},
                                                        {"2026-07-16", "1970-01-01T00:00:00Z"},
                                                        {"2026-12-31", "2026-06-01T09:00:00Z"},
                                                        {"2026-02-30", "2026-07-10T09:00:00Z"},
                                                        {"1969-12-31", "2026-07-10T09:00:00.250Z"},
                                                        {"next Friday", "2026-07-10 09:00"},
                                                        {"2026-7-1", "2026-07-10T24:00:00Z"},
                                                        {"2026-12-30", "1969-12-31T23:59:59Z"}}) {
    for (const auto* direction : {"i_owe", "they_owe"}) {
      auto r =
          record(std::string(direction) + " due " + due + ", seen " + observed, direction, due);
      r.observedAt = observed;
      dated.push_back(r);
    }
  }
  FileMemoryStore(workspace).replaceCommitments("acme", dated);
  FileMemoryStore(workspace).replaceCommitments("blue-harbor", {});
  request.pages.stale = request.pages.waiting = 40;
  // Only a record seen years ago waits prominently, first: its observed time shows.
  request.waiting.nudgeAfterDays = 3650;
  plan("dated rows");
  const ResolutionLedger verdicts(workspace);
  for (const auto* at :
       {"2026-07-16T08:00:00Z", "2026-07-16T08:00:00.5Z", "1969-12-31T23:59:59Z", "yesterday"})
    verdicts.resolve("acme", dated[0].description, Status::snoozed, "2026-07-17", at);
  verdicts.resolve("acme", dated[2].description, Status::snoozed, "2026-7-20",
                   "2026-07-16T09:00:00Z");
  verdicts.resolve("acme", dated[4].description, Status::done, std::nullopt,
                   "2026-07-16T10:00:00Z");
  plan("verdicts with times of every shape");
  // Read whole again: the ledger rewritten without its last verdict.
  verdicts.undoLast("acme|" + dated[4].description);
  plan("the last verdict undone");
  verdicts.resolve("acme", dated[6].description, Status::snoozed, "2026-07-31",
                   "2026-07-16T11:00:00Z");
  plan("a verdict appended after the rewrite");
}

// A same-size edit in place that keeps the file's stamp: on a file system whose times
// blur versions (whole seconds, loose clocks), or within one tick of a fine clock (written
// just before the read). Either way the bytes tell, and the plan shows the edit.
TEST_F(DayPlanKeeperTest, SeesASameSizeEditThatKeepsTheStamp) {
  struct Case {
    std::string name;
    std::int64_t timeNs;  // every file's modification and change time
  };
  const auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const std::vector<Case> cases = {
      {"times in whole seconds, long ago", 0},
      {"a fine clock's tick, just written", nowNs - 300'000'123},
  };
  const auto file = workspace.spaceDir("acme") / "commitments.json";
  const auto original = *readFile(file);
  for (const auto& c : cases) {
    const test::FixedTimes fixed(c.timeNs);
    std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << original;
    DayPlanKeeper fresh;
    request.now = now;
    const auto before = describe(fresh.plan(request).plan);
    auto bytes = original;
    const auto at = bytes.find("Acme due today 0");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 16, "Acme due today 9");
    std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
    const auto made = fresh.plan(request);
    EXPECT_EQ(describe(made.plan), describe(DayPlanKeeper::planFromRead(request))) << c.name;
    EXPECT_NE(describe(made.plan), before) << c.name << ": the edit shows";
    const auto again = fresh.plan(request);
    EXPECT_FALSE(again.read) << c.name << ": unchanged bytes compose nothing";
    EXPECT_TRUE(fresh.decodedLast().empty()) << c.name;
  }
}

}  // namespace
}  // namespace lumo
