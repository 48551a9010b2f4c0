/*
 * Runs the view model over real files in a temporary workspace and checks both what its lists show
 * and what changed on disk. A fixture seeds two spaces; each test builds a model whose corrections
 * go through an ops object that logs the call and then carries it out. A refusal shows as a
 * missing log entry, an unchanged snapshot of the file tree, or both. The order of the seeded rows
 * matters, since tests pick rows by index, and an index may mean another row once a correction has
 * rebuilt the list.
 */
#include "kit/ui-models/InspectorViewModel.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Records each call, then lets the live operations do the work on the real files.
class RecordingOps final : public InspectorOps {
 public:
  // The live operations get a store of their own over the same workspace, so what they change
  // reaches the model through the files.
  RecordingOps(const Workspace& workspace)
      : live_(workspace, std::make_shared<FileMemoryStore>(workspace)) {}
  // In call order, each entry added before the work is done. A correction that the live operations
  // turn down is therefore still listed; one that is missing was stopped by the model itself.
  std::vector<std::string> calls;

  SpaceMaintenance::EditReport editFact(const std::string& space, const std::string& from,
                                        const std::string& to) override {
    calls.push_back("edit " + space + " " + from + " → " + to);
    return live_.editFact(space, from, to);
  }
  PurgeReport deleteFact(const std::string& space, const std::string& description) override {
    calls.push_back("delete " + space + " " + description);
    return live_.deleteFact(space, description);
  }
  // Takes a literal line, bullet included, where deleteFact takes a commitment's wording. The
  // different prefixes in the log show which of the two the model chose for a row.
  PurgeReport deleteMemoryLine(const std::string& space, const std::string& line) override {
    calls.push_back("delete line " + space + " " + line);
    return live_.deleteMemoryLine(space, line);
  }
  MergeOutcome mergeSpace(const std::string& away, const std::string& survivor) override {
    calls.push_back("merge " + away + " → " + survivor);
    return live_.mergeSpace(away, survivor);
  }
  // The description comes first here, unlike in editFact, where the space does. All three are
  // strings, so swapped arguments would still compile.
  std::optional<SpaceMaintenance::RefileReport> refileFact(const std::string& description,
                                                           const std::string& from,
                                                           const std::string& to) override {
    calls.push_back("refile " + description + " " + from + " → " + to);
    return live_.refileFact(description, from, to);
  }
  bool setCloudPolicy(const std::string& space, CloudPolicy policy) override {
    calls.push_back("policy " + space + " " + toString(policy));
    return live_.setCloudPolicy(space, policy);
  }

 private:
  LiveInspectorOps live_;
};

// Direction and source file are fixed, so commitments made here differ by their wording alone.
StoredCommitment commitment(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "notes.md";
  return c;
}

// Every file under the root with its bytes, to show what an operation touched.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Lock files are left out, so one that comes or goes does not count as a change. A file that
    // cannot be read is kept with empty bytes, so its presence still counts.
    if (e.is_regular_file() && e.path().extension() != ".lock")
      files[fs::relative(e.path(), root).string()] = readFile(e.path()).value_or("");
  }
  return files;
}

// Keeps the list's order, so a comparison checks grouping and position as well as content. A
// memory line shows its bullet, as in "acme:- loose note".
std::vector<std::string> descriptions(const std::vector<FactRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.space + ":" + row.description);
  return out;
}

class InspectorViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives four rows that the tests pick by index: 0 "send the deck", 1 "call Ana" and 2 "- loose
    // note" in acme, then 3 "review contract" in beta.
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    workspace.ensureSpace("beta", "Beta", "client", CloudPolicy::redacted);
    store.addCommitments("acme", {commitment("send the deck"), commitment("call Ana")});
    store.addCommitments("beta", {commitment("review contract")});
    workspace.appendSpaceMemory("acme", {"- loose note"});
  }
  // Each model reads through a new store but shares the fixture's ops, so one log covers every
  // model of a test. The audit day is fixed, which keeps the journal tests independent of the
  // clock.
  InspectorViewModel make(std::shared_ptr<EgressLedgerReading> egress = nullptr) {
    return InspectorViewModel(workspace, std::make_shared<FileMemoryStore>(workspace), ops,
                              DayJournal(workspace, codec), egress, "2026-12-12");
  }
  // Declaration order matters: the workspace takes its path from this directory, and the store and
  // ops take the workspace. Destruction runs backwards, so the directory object outlives what was
  // built on it.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  FileMemoryStore store{workspace};
  std::shared_ptr<RecordingOps> ops = std::make_shared<RecordingOps>(workspace);
  // Shared by the model's journal and the journals the tests write, so that the model can read
  // those runs.
  std::shared_ptr<const JournalCodec> codec =
      std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 3));
};

TEST_F(InspectorViewModelTest, ListsAreReadyAndFollowSelectionAndSearch) {
  auto model = make();
  // No refresh is called first: the constructor itself has to fill the lists.
  ASSERT_EQ(model.spaces().size(), 2u);
  EXPECT_EQ(descriptions(model.facts()),
            (std::vector<std::string>{"acme:send the deck", "acme:call Ana", "acme:- loose note",
                                      "beta:review contract"}));
  model.setSelectedSpace("beta");
  EXPECT_EQ(descriptions(model.facts()), (std::vector<std::string>{"beta:review contract"}));
  model.setSelectedSpace(std::nullopt);
  // The search ignores case and surrounding blanks: "  DECK " finds "send the deck".
  model.setSearchText("  DECK ");
  EXPECT_EQ(descriptions(model.facts()), (std::vector<std::string>{"acme:send the deck"}));
  // A file changed behind the model shows at the next keystroke.
  store.addCommitments("beta", {commitment("deck for beta")});
  // This text differs from "  DECK ", so the setter rebuilds and meets the new file content.
  // Setting the identical text again would do nothing and leave one row.
  model.setSearchText("deck");
  EXPECT_EQ(model.facts().size(), 2u);
  model.setSearchText("");
  EXPECT_EQ(model.facts().size(), 5u);
  // Selecting and searching only read, so nothing goes through the ops.
  EXPECT_TRUE(ops->calls.empty());
}

TEST_F(InspectorViewModelTest, EditRefileAndPolicyChangeTheFilesThenReread) {
  auto model = make();
  EXPECT_TRUE(model.editFact("acme", "call Ana", "call Ana back").edited);
  EXPECT_EQ(model.facts()[1].description, "call Ana back");

  // A copy, because the refile rebuilds the list this row comes from.
  const auto deck = model.facts()[0];
  const auto refiled = model.refileFact(deck, "beta");
  ASSERT_TRUE(refiled && refiled->moved);
  EXPECT_EQ(descriptions(model.facts()),
            (std::vector<std::string>{"acme:call Ana back", "acme:- loose note",
                                      "beta:review contract", "beta:send the deck"}));

  const auto before = filesUnder(dir.path());
  // Index 1 is now the loose note: the deck has left acme and the rows after it moved up by one.
  const auto memoryOnly = model.facts()[1];
  EXPECT_EQ(model.refileFact(memoryOnly, "beta"), std::nullopt);
  EXPECT_EQ(filesUnder(dir.path()), before);

  EXPECT_TRUE(model.setCloudPolicy("beta", CloudPolicy::onDeviceOnly));
  EXPECT_TRUE(model.spaces()[1].sealed());
  // Asked of the workspace, not the model, to show that the policy was stored and not just
  // displayed.
  EXPECT_EQ(workspace.cloudPolicy("beta"), CloudPolicy::onDeviceOnly);
  // A refused edit still leaves freshly read lists and writes nothing.
  const auto unchanged = filesUnder(dir.path());
  EXPECT_FALSE(model.editFact("acme", "no such fact", "x").edited);
  // Unlike the memory-only row, a refile into the same space does reach the ops and is turned down
  // there, so it appears in the log below.
  EXPECT_FALSE(model.refileFact(model.facts()[0], "acme"));
  EXPECT_EQ(filesUnder(dir.path()), unchanged);
  // Six corrections were tried and five are logged; the memory-only refile is the one that never
  // got here.
  EXPECT_EQ(ops->calls, (std::vector<std::string>{
                            "edit acme call Ana → call Ana back",
                            "refile send the deck acme → beta", "policy beta on_device_only",
                            "edit acme no such fact → x", "refile call Ana back acme → acme"}));
}

TEST_F(InspectorViewModelTest, MergeMovesTheSelectionToTheSurvivor) {
  auto model = make();
  model.setSelectedSpace("acme");
  const auto report = model.mergeSpace("acme", "beta");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->commitmentsMoved, 2);
  EXPECT_EQ(model.selectedSpace(), "beta");
  ASSERT_EQ(model.spaces().size(), 1u);
  EXPECT_EQ(model.spaces()[0].id, "beta");
  // Beta's own commitment, the two moved ones and acme's loose note, which commitmentsMoved does
  // not count.
  EXPECT_EQ(model.facts().size(), 4u);
  // A self-merge is refused before anything is touched.
  const auto before = filesUnder(dir.path());
  EXPECT_EQ(model.mergeSpace("beta", "beta"), std::nullopt);
  EXPECT_EQ(filesUnder(dir.path()), before);
}

// A merge over a space whose forget is still pending (either side), or beside a record of
// pending forgets that does not read, is refused before anything is touched: the selection
// stays where it was and the refusal says why, in the maintenance's own words.
TEST_F(InspectorViewModelTest, AMergeOverAPendingForgetIsRefusedWithItsReasonAndChangesNothing) {
  const std::string later = " is not finished yet; it finishes at the next use, merge after that";
  struct Case {
    std::string record;
    std::string refusal;
  };
  // The record may name a space as a bare string or in an object. The first two cases name the
  // merged-away side and then the survivor; the third is cut short and cannot be parsed, so the
  // merge is refused without knowing which space is pending.
  const std::vector<Case> cases = {
      {"[\"acme\"]", "merge refused: a forget of the space acme" + later},
      {"[{\"space\": \"beta\"}]", "merge refused: a forget of the space beta" + later},
      {"[\"acme\", ",
       "merge refused: the record of unfinished forgets "
       "(agent/forget-pending.json) does not read; see the health panel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const fs::path record = workspace.agentDir() / "forget-pending.json";
    writeFileAtomically(record, c.record);
    auto model = make();
    model.setSelectedSpace("acme");
    // Taken after the record is written, so the record itself must also survive the refusal
    // unchanged.
    const auto before = filesUnder(dir.path());
    EXPECT_EQ(model.mergeSpace("acme", "beta"), std::nullopt);
    EXPECT_EQ(model.mergeRefusal(), c.refusal);
    EXPECT_EQ(filesUnder(dir.path()), before);
    EXPECT_EQ(model.spaces().size(), 2u);
    EXPECT_EQ(model.selectedSpace(), "acme");
    EXPECT_EQ(model.facts().size(), 3u);
    // Without this the record would still be there for the merge after the loop, which has to run.
    fs::remove(record);
  }
  // Once the record is gone the same merge runs and leaves no refusal standing.
  auto model = make();
  model.setSelectedSpace("acme");
  EXPECT_EQ(model.mergeSpace("acme", "acme"), std::nullopt);  // a space into itself
  // A reason has to be in place first, so that the empty string after the next merge shows it was
  // cleared.
  EXPECT_FALSE(model.mergeRefusal().empty());
  ASSERT_TRUE(model.mergeSpace("acme", "beta"));
  EXPECT_EQ(model.mergeRefusal(), "");
  EXPECT_EQ(model.selectedSpace(), "beta");
}

TEST_F(InspectorViewModelTest, ForgetRunDropsOneRunAndKeepsTheOtherLinesByteForByte) {
  DayJournal journal(workspace, codec);
  Observation run;
  run.at = "2026-12-12T09:00:00Z";
  run.until = "2026-12-12T09:20:00Z";
  run.space = "acme";
  run.app = "org.mozilla.firefox";
  run.appName = "Firefox";
  run.title = "Plan";
  run.text = "outline";
  Observation other = run;
  // This run has neither space nor text, so the journal also holds a run with its optional fields
  // missing.
  other.space.reset();
  other.text.reset();
  other.title = "Mail";
  journal.append(run, "2026-12-12");
  journal.append(other, "2026-12-12");
  journal.append(run, "2026-12-12");  // an identical run: only the first goes
  const auto lines = text::split(*readFile(journal.url("2026-12-12")), "\n");

  auto model = make();
  ASSERT_EQ(model.auditRows().size(), 3u);
  // The argument refers into the list that this call rebuilds, so forgetRun must be done with the
  // row before the rebuild.
  EXPECT_TRUE(model.forgetRun(model.auditRows()[0]));
  ASSERT_EQ(model.auditRows().size(), 2u);
  EXPECT_EQ(*readFile(journal.url("2026-12-12")), lines[1] + "\n" + lines[2] + "\n");
  EXPECT_TRUE(model.forgetRun(model.auditRows()[1]));
  EXPECT_TRUE(model.forgetRun(model.auditRows()[0]));
  EXPECT_TRUE(model.auditRows().empty());
  // Forgetting the last run removes the day's file instead of leaving it empty; a further forget
  // then finds nothing and returns false.
  EXPECT_FALSE(fs::exists(journal.url("2026-12-12")));
  EXPECT_FALSE(model.forgetRun(AuditRow(run)));
}

TEST_F(InspectorViewModelTest, DeletingACommitmentErasesItsWordingEverywhereButTheDayJournal) {
  // Puts the same wording among the staged items too, so the erase has a second place to reach.
  PendingStore(workspace, nullptr).stage("acme", {commitment("call Ana")});
  // The fact's own memory line goes; a longer one that merely holds its words is another
  // note of the person's, and stays.
  workspace.appendSpaceMemory("acme", {"- you owe: call Ana ⟨confirmed⟩",
                                       "- call Ana's lawyer about the lease", "- call Bo"});
  // The erase reads the promise journal with the codec the process runs with.
  const auto previous = DayJournal::defaultCodec();
  // The default codec is shared by the whole process, so the previous one is put back right after
  // the delete.
  DayJournal::setDefaultCodec(codec);
  DayJournal promises(workspace.promiseJournalDir(), codec);
  Observation promise;
  promise.at = "2026-12-12T09:00:00Z";
  promise.until = promise.at;
  promise.app = "org.mozilla.firefox";
  promise.appName = "Firefox";
  promise.space = "acme";
  promise.text = "call Ana";
  Observation kept = promise;
  kept.text = "call Bo";
  promises.append(promise, "2026-12-12");
  promises.append(kept, "2026-12-12");
  DayJournal days(workspace, codec);
  days.append(promise, "2026-12-12");
  // The day journal holds the very same run as the promise journal. Its bytes are kept to show
  // that the erase leaves it alone.
  const auto dayFile = readFile(days.url("2026-12-12"));

  auto model = make();
  const auto row = model.facts()[1];
  ASSERT_EQ(row.description, "call Ana");
  const auto report = model.deleteFact(row);
  DayJournal::setDefaultCodec(previous);
  EXPECT_EQ(report.facts, 3);  // the record, the staged item, its memory line
  // One, although two journals hold the wording: only the promise journal is scrubbed.
  EXPECT_EQ(report.journals, 1);
  EXPECT_EQ(descriptions(model.facts()),
            (std::vector<std::string>{"acme:send the deck", "acme:- loose note",
                                      "acme:- call Ana's lawyer about the lease", "acme:- call Bo",
                                      "beta:review contract"}));
  EXPECT_TRUE(PendingStore(workspace, nullptr).list("acme").empty());
  const auto left = promises.day("2026-12-12");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text, "call Bo");
  EXPECT_EQ(readFile(days.url("2026-12-12")), dayFile);
  // The model makes a single call; the staged item, the memory line and the promise are all erased
  // behind it.
  EXPECT_EQ(ops->calls, (std::vector<std::string>{"delete acme call Ana"}));
}

// Begun on the window's thread, run on another: until it ends every correction that
// rewrites what the forget rewrites is refused, calls nothing and touches no file; reading
// goes on. A memory line and a second forget are never begun.
TEST_F(InspectorViewModelTest, WhileAForgetIsUnderWayEveryRewriteIsRefused) {
  auto model = make();
  // A copy of the whole list, so the rows stay valid and keep their indexes through later
  // rebuilds.
  const auto rows = model.facts();  // "send the deck", "call Ana", "- loose note", beta's
  EXPECT_FALSE(model.beginForget(rows[2]));
  EXPECT_FALSE(model.forgetting());
  // Beginning only sets the mark and hands back the job; the ops are not called until the job
  // runs, as the empty log below shows.
  auto job = model.beginForget(rows[0]);
  ASSERT_TRUE(job);
  EXPECT_TRUE(model.forgetting());
  EXPECT_FALSE(model.beginForget(rows[1]));
  const auto before = filesUnder(workspace.root());

  struct Refused {
    const char* name;
    std::function<bool()> refused;
  };
  const std::vector<Refused> cases{
      {"edit", [&] { return !model.editFact("acme", "call Ana", "call Ana soon").edited; }},
      {"delete a fact", [&] { return model.deleteFact(rows[1]).facts == 0; }},
      {"delete a memory line", [&] { return model.deleteFact(rows[2]).facts == 0; }},
      {"refile", [&] { return !model.refileFact(rows[1], "beta"); }},
      {"merge",
       [&] {
         // The merge has to come first in this condition, since it is what sets the reason read
         // after it.
         return !model.mergeSpace("beta", "acme") &&
                model.mergeRefusal() ==
                    "a forget is under way in this window; merge once it has ended";
       }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.refused()) << c.name;
  EXPECT_TRUE(ops->calls.empty());
  EXPECT_EQ(filesUnder(workspace.root()), before);
  model.setSearchText("call");
  EXPECT_EQ(descriptions(model.facts()), (std::vector<std::string>{"acme:call Ana"}));
  model.setSearchText("");

  // not soaked: the job runs alone on its thread and is joined before anything reads.
  PurgeReport report;
  // The join makes the job's writes to the report and the call log visible here before either is
  // read.
  std::thread([&] { report = (*job)(); }).join();
  EXPECT_EQ(report.facts, 1);
  EXPECT_EQ(descriptions(model.facts()).front(), "acme:send the deck");  // not re-read yet
  model.endForget();
  EXPECT_FALSE(model.forgetting());
  EXPECT_EQ(
      descriptions(model.facts()),
      (std::vector<std::string>{"acme:call Ana", "acme:- loose note", "beta:review contract"}));
  // The same merge that was refused above now runs, because endForget cleared the mark.
  EXPECT_EQ(model.mergeSpace("beta", "acme").has_value(), true);
  EXPECT_EQ(ops->calls,
            (std::vector<std::string>{"delete acme send the deck", "merge beta → acme"}));
}

TEST_F(InspectorViewModelTest, DeletingAMemoryLineErasesThatExactLineOnly) {
  // Near matches on purpose: a duplicate, a longer line with the same start and an indented copy.
  // The indented one gets no row, so six lines in the file give five rows.
  workspace.appendSpaceMemory("acme", {"- a", "- ab", "- a", "  - a", "- loose note too"});
  auto model = make();
  model.setSelectedSpace("acme");
  std::vector<FactRow> rows;
  for (const auto& r : model.facts())
    if (r.kind == FactRow::Kind::memoryOnly) rows.push_back(r);
  ASSERT_EQ(rows.size(), 5u);  // "- loose note", "- a", "- ab", "- a", "- loose note too"
  EXPECT_FALSE(model.refileFact(rows[1], "beta"));
  const auto report = model.deleteFact(rows[1]);
  EXPECT_EQ(report.facts, 2);  // both copies of "- a", never "- ab" nor the indented line
  EXPECT_EQ(*readFile(workspace.spaceDir("acme") / "MEMORY.md"),
            "- loose note\n- ab\n  - a\n- loose note too\n");
  // Two commitments and the three memory lines that are left.
  EXPECT_EQ(model.facts().size(), 5u);
  // Deleting "- loose note" keeps "- loose note too".
  EXPECT_EQ(model.deleteFact(rows[0]).facts, 1);
  EXPECT_EQ(model.facts().back().description, "- loose note too");
  // An unsafe space id touches nothing.
  FactRow unsafe = rows[2];
  unsafe.space = "../acme";
  // The model passes the id on as it is and the ops turn it down, which is why the log has a third
  // entry.
  EXPECT_EQ(model.deleteFact(unsafe).facts, 0);
  EXPECT_EQ(ops->calls,
            (std::vector<std::string>{"delete line acme - a", "delete line acme - loose note",
                                      "delete line ../acme - ab"}));
}

EgressAttempt attempt(std::optional<std::string> space, bool allowed, std::string payload) {
  EgressAttempt a;
  a.space = std::move(space);
  a.policy = "redacted";
  a.model = "anthropic";
  a.allowed = allowed;
  a.payload = std::move(payload);
  return a;
}

TEST_F(InspectorViewModelTest, EgressOverTheRealLedger) {
  auto ledger = std::make_shared<EgressLedger>(workspace, crypto::Bytes(32, 5));
  const auto at = *parseIso("2026-12-12T09:00:00Z");
  const auto first = ledger->record(attempt("acme", true, "acme bytes"), at);
  // One second apart, so the entries have a definite order in time.
  const auto refused = ledger->record(attempt("acme", false, ""), at + std::chrono::seconds(1));
  const auto second =
      ledger->record(attempt("beta", true, "beta bytes"), at + std::chrono::seconds(2));

  auto model = make(ledger);
  ASSERT_EQ(model.egressRows().size(), 3u);
  // Newest first: the entry recorded last heads the list.
  EXPECT_EQ(model.egressRows()[0].entry, second);
  EXPECT_TRUE(model.verifyEgressChain());
  EXPECT_EQ(model.payload(first), SidecarPayload(SidecarPresent{"acme bytes"}));
  // A refused attempt with no payload reads as not found, which is distinct from purged.
  EXPECT_EQ(model.payload(refused), SidecarPayload(SidecarNotFound{}));

  const auto chain = readFile(ledger->chainURL());
  // The entry only names the space to purge. Acme has two entries but one retained payload, hence
  // 1, and beta's payload stays.
  EXPECT_EQ(model.purgeEgress(first), 1);
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(model.payload(first)));
  EXPECT_EQ(model.payload(second), SidecarPayload(SidecarPresent{"beta bytes"}));
  // A purge takes the payload and leaves the chain's bytes alone, so the chain still verifies.
  EXPECT_EQ(readFile(ledger->chainURL()), chain);
  EXPECT_TRUE(model.verifyEgressChain());

  // A hand-edited line breaks the chain.
  auto edited = *chain;
  // One letter changes and the length stays the same, so the check has to notice content, not
  // size.
  edited.replace(edited.find("acme"), 4, "acmf");
  writeFileAtomically(ledger->chainURL(), edited);
  EXPECT_TRUE(model.egressVerdict());  // as last read
  EXPECT_FALSE(model.verifyEgressChain());
  model.refreshEgress();
  EXPECT_FALSE(model.egressVerdict());
  // A broken chain changes the verdict but does not hide the entries.
  EXPECT_EQ(model.egressRows().size(), 3u);

  model.setEgressSeam(std::make_shared<EmptyEgressLedger>());
  model.refreshEgress();
  EXPECT_TRUE(model.egressRows().empty());
  EXPECT_TRUE(model.verifyEgressChain());
  EXPECT_EQ(model.purgeEgress(second), 0);
  // Asked of the ledger directly, since the model no longer holds it: the purge through the empty
  // seam left beta's payload in place.
  EXPECT_EQ(ledger->payload(second.hash), SidecarPayload(SidecarPresent{"beta bytes"}));
}

}  // namespace
}  // namespace lumo
