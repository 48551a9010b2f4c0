/*
 * Exercises the memory stores, ledgers, journals and forgetting code against scratch workspaces,
 * and hands each outcome to a caller-supplied callback as a labelled pass or fail. The entry
 * function at the bottom takes one scratch folder, builds a Run over it and calls the scenarios in
 * turn. Each scenario makes its own workspace and store beneath that folder, so none reads data
 * left by another. Within a scenario the order matters: fixtures are planted, the operation under
 * test runs, and then the results are read back, partly through the store and partly straight from
 * the files on disk. Most operations that may throw are wrapped, so that a failure shows up as
 * failed checks and the later scenarios still run.
 */
#include "kit/privacy/MemorySelftest.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/SelftestFolder.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// The primary and second client spaces. No fixture text holds "northwind-old", the
// primary's old twin.
const std::string kPrimary = "northwind";
const std::string kPrimaryDisplay = "Northwind";
// Must follow kPrimary, because constants in one file are initialised in order of definition. The
// surviving id is a prefix of this one, so a leftover "northwind" does not match a search for
// "northwind-old"; a search the other way round would match both.
const std::string kOldTwin = kPrimary + "-old";
const std::string kSecond = "baltic";
// The full id is what the byte searches look for. Fixture wording such as "durable zeta memory"
// does not contain it, so a hit means that the id itself was written somewhere.
const std::string kZeta = "zeta-9x7";
const std::string kCanary = "SENTRY-MARKS-5d1c";

// Runs a set-up step; a failure only shows in the checks that need its result.
template <class Step>
void attempt(Step&& step) {
  // Whatever the step assigns stays as it was before the call when it throws, which is why results
  // are held in optionals declared outside the lambda. Exceptions not derived from std::exception
  // still pass through.
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Builds a commitment from just the fields the scenarios care about. Without observedAt and
// source, those two stay empty; the fixtures meant for staging pass FactSource::perception.
StoredCommitment fixture(const std::string& description, const std::string& direction,
                         const std::string& sourceFile,
                         std::optional<std::string> observedAt = std::nullopt,
                         std::optional<FactSource> source = std::nullopt) {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.sourceFile = sourceFile;
  c.source = source;
  c.observedAt = std::move(observedAt);
  return c;
}

// Builds one journal run. The app is fixed to "com.x", and forgetRun() passes the same literal to
// find a run again, so the two must change together.
Observation fixtureRun(const std::string& at, const std::string& until,
                       std::optional<std::string> space, std::string title = "t") {
  Observation o;
  o.at = at;
  o.until = until;
  o.space = std::move(space);
  o.app = "com.x";
  o.appName = "X";
  o.title = std::move(title);
  o.n = 1;
  return o;
}

// Whether any regular file below `root` holds the token's bytes. Contents only, never
// names; links are not followed; unreadable files are skipped.
bool treeContains(const fs::path& root, const std::string& token) {
  // The error_code overloads keep the walk from throwing: a missing root gives an iterator equal
  // to the end and therefore false.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // The status error has its own variable, so one entry that cannot be examined is skipped;
    // sharing ec would end the whole walk there.
    if (!fs::is_regular_file(it->symlink_status(kind)) || kind) continue;
    const auto bytes = readFile(it->path());
    if (bytes && text::contains(*bytes, token)) return true;
  }
  return false;
}

// A missing or unreadable file reads as empty text, so a check that expects a line in it fails
// instead of throwing.
std::string memoryText(const Workspace& ws, const std::string& space) {
  return readFile(ws.spaceDir(space) / "MEMORY.md").value_or("");
}

// A store that throws reads as an empty space. Checks that expect an item then fail, and the
// scenario carries on to its remaining checks.
std::vector<StoredCommitment> listed(MemoryStore& store, const std::string& space) {
  try {
    return store.commitments(space);
  } catch (const std::exception&) {
    return {};
  }
}

// Compares the whole description, so "snd Q3 quote" and "send Q3 quote" count as different facts.
bool lists(MemoryStore& store, const std::string& space, const std::string& description) {
  const auto items = listed(store, space);
  return std::any_of(items.begin(), items.end(),
                     [&](const StoredCommitment& c) { return c.description == description; });
}

// Reads the staged facts from disk instead of asking PendingStore, so the checks see what was
// really written. A missing file, broken JSON or JSON of the wrong shape all give an empty list.
std::vector<StoredCommitment> pendingFile(const Workspace& ws, const std::string& space) {
  const auto json = parseJson(readFile(ws.spaceDir(space) / "pending.json").value_or(""));
  if (!json) return {};
  try {
    return json->get<std::vector<StoredCommitment>>();
  } catch (const std::exception&) {
    return {};
  }
}

// The resolutions of the whole workspace sit in one file, and the space is part of each entry's
// key. Failures give an empty list, as in pendingFile().
std::vector<CommitmentResolution> resolutionFile(const Workspace& ws) {
  const auto json = parseJson(readFile(ws.agentDir() / "commitment-resolutions.json").value_or(""));
  if (!json) return {};
  try {
    return json->get<std::vector<CommitmentResolution>>();
  } catch (const std::exception&) {
    return {};
  }
}

// Builds the key from the space and the description, so a resolution is found only if it was
// re-keyed to both. The day is fixed, which keeps the answer independent of the date on which the
// checks run.
bool hiddenOnFifth(const Workspace& ws, const std::string& space, const std::string& description) {
  return Resolutions::isHidden(resolutionFile(ws), Resolutions::key(space, description),
                               "2026-07-05");
}

// Each call builds a new journal object over the same directory, with the default codec for
// reading and writing.
DayJournal journalOf(const Workspace& ws) {
  return DayJournal(ws.agentDir() / "journal", DayJournal::defaultCodec());
}

// Promises live in a directory of their own, so forgetting a space has to cover this journal as
// well as the main one.
DayJournal promiseJournalOf(const Workspace& ws) {
  return DayJournal(ws.promiseJournalDir(), DayJournal::defaultCodec());
}

// The store belongs to this workspace. freshBrain() never leaves it null, so scenarios dereference
// it without a check.
struct Brain {
  Workspace ws;
  std::shared_ptr<MemoryStore> store;
};

// Carries what the scenarios share: where to report, how to make a store and where workspaces go.
// It holds no results, and its methods are const, so one scenario passes nothing to the next.
class Run {
 public:
  Run(const std::function<void(std::string, bool)>& check, std::string label,
      const MemorySelftestStoreFactory& makeStore, fs::path root)
      : check_(check), label_(std::move(label)), makeStore_(makeStore), root_(std::move(root)) {}

  // The label tells apart runs of the same scenarios over different stores: with the label "x", a
  // line reads "[x] merge: duplicate collapsed to one".
  void report(const std::string& description, bool passed) const {
    check_("[" + label_ + "] " + description, passed);
  }

  // A scaffolded workspace with its own store; a SQLite store has its choice saved.
  Brain freshBrain(const std::string& name) const {
    // The name becomes the directory under the root, so a new scenario needs one that no other
    // uses; otherwise it would start with that scenario's data.
    Brain brain{Workspace(root_ / name), nullptr};
    attempt([&] { brain.ws.scaffold("tester"); });
    attempt([&] { brain.store = makeStore_(brain.ws); });
    if (!brain.store) brain.store = std::make_shared<BrokenStore>();
    if (dynamic_cast<SQLiteMemoryStore*>(brain.store.get())) {
      attempt([&] { StoreConfig::save({StoreBackend::sqlite}, brain.ws); });
    }
    return brain;
  }

  void space(const Workspace& ws, const std::string& id, const std::string& display) const {
    attempt([&] { ws.ensureSpace(id, display, "client", CloudPolicy::redacted); });
  }

  // Ledger entries get the current time, while journal runs and observed facts use fixed dates,
  // since those decide what a time window removes.
  std::string stamp() const { return formatIso(std::chrono::system_clock::now()); }

  void merge() const;
  void refile() const;
  void edit() const;
  void policy() const;
  void forgetSpace() const;
  void forgetHour() const;
  void forgetToday() const;
  void forgetRange() const;
  void forgetFact() const;
  void forgetRun() const;
  void canary() const;

 private:
  // Stands in when the factory could not build a store: every operation refuses.
  struct BrokenStore final : MemoryStore {
    void addCommitments(const std::optional<std::string>&,
                        const std::vector<StoredCommitment>&) override {
      throw Error("no store");
    }
    std::vector<StoredCommitment> commitments(const std::string&) override {
      throw Error("no store");
    }
    std::vector<StoredCommitment> globalCommitments() override { throw Error("no store"); }
    void replaceCommitments(const std::optional<std::string>&,
                            const std::vector<StoredCommitment>&) override {
      throw Error("no store");
    }
  };

  // The callback and the factory are held by reference, so the caller's objects must outlive this
  // one. The label and root are owned copies.
  const std::function<void(std::string, bool)>& check_;
  std::string label_;
  const MemorySelftestStoreFactory& makeStore_;
  fs::path root_;
};

// Gives the old twin one record of each kind, merges it into the primary, and then looks for each
// record under the primary's id and for any trace of the old one.
void Run::merge() const {
  const auto brain = freshBrain("merge");
  const auto& ws = brain.ws;
  space(ws, kPrimary, kPrimaryDisplay);
  space(ws, kOldTwin, kPrimaryDisplay + " Old");
  // Both spaces get "ship v1" and only the twin has "send invoice", hence the expected report of 1
  // moved and 1 deduped. The two copies name different source files, "a" and "b", so the duplicate
  // has to be recognised in spite of that.
  attempt([&] { brain.store->addCommitments(kPrimary, {fixture("ship v1", "i_owe", "a")}); });
  attempt([&] {
    brain.store->addCommitments(
        kOldTwin, {fixture("ship v1", "i_owe", "b"), fixture("send invoice", "they_owe", "c")});
  });
  attempt([&] { ws.appendSpaceMemory(kOldTwin, {"- fact from old ⟨ingest⟩"}); });
  attempt([&] {
    // The primary has no signals of its own, so finding this domain in its file later shows that
    // it came from the twin.
    SignalsStore(ws).save(
        {kOldTwin, {"harbourmaster.example"}, {kPrimaryDisplay + " Old"}, {}, {}, 1.0});
  });
  attempt([&] {
    PendingStore(ws, brain.store)
        .stage(kOldTwin,
               {fixture("review contract", "i_owe", "p", std::nullopt, FactSource::perception)});
  });
  RejectionLedger(ws).reject(kOldTwin, "spam thing", stamp());
  ResolutionLedger(ws).resolve(kOldTwin, "old done", CommitmentResolution::Status::done,
                               std::nullopt, stamp());
  const auto journal = journalOf(ws);
  // One run per space on the same day: the merge has to change the first and leave the second with
  // the primary.
  journal.append(fixtureRun("2026-06-24T10:00:00Z", "2026-06-24T10:05:00Z", kOldTwin),
                 "2026-06-24");
  journal.append(fixtureRun("2026-06-24T11:00:00Z", "2026-06-24T11:05:00Z", kPrimary),
                 "2026-06-24");
  // Stays empty if the merge throws. The check on the report then fails, and those on the store
  // and the files are still made.
  std::optional<SpaceMaintenance::MergeReport> result;
  attempt([&] { result = SpaceMaintenance::merge(kPrimary, kOldTwin, ws, *brain.store); });

  const auto survivor = listed(*brain.store, kPrimary);
  // Counts matches instead of testing for one, because two copies of "ship v1" would also satisfy
  // a test for presence.
  const auto described = [&](const std::string& description) {
    return std::count_if(survivor.begin(), survivor.end(),
                         [&](const StoredCommitment& c) { return c.description == description; });
  };
  report("merge: survivor gained the unique commitment", described("send invoice") >= 1);
  report("merge: duplicate collapsed to one", described("ship v1") == 1);
  report("merge: report counts 1 moved + 1 deduped",
         result && result->commitmentsMoved == 1 && result->commitmentsDeduped == 1);
  report("merge: memory line carried to survivor",
         text::contains(memoryText(ws, kPrimary), "fact from old"));
  const auto staged = pendingFile(ws, kPrimary);
  report("merge: staged fact moved to survivor",
         std::any_of(staged.begin(), staged.end(),
                     [](const StoredCommitment& c) { return c.description == "review contract"; }));
  std::optional<SpaceSignals> signals;
  attempt([&] {
    // Both a failed parse and a failed conversion leave signals empty, which the check below
    // treats as a failure.
    if (auto json = parseJson(readFile(ws.spaceDir(kPrimary) / "signals.json").value_or(""))) {
      signals = json->get<SpaceSignals>();
    }
  });
  report("merge: signals unioned into survivor",
         signals && std::count(signals->domains.begin(), signals->domains.end(),
                               "harbourmaster.example") >= 1);
  const auto rejected = RejectionLedger(ws).rejectedDescriptions(kPrimary);
  report("merge: rejection tombstone re-keyed to survivor",
         std::count(rejected.begin(), rejected.end(), "spam thing") >= 1);
  report("merge: resolution follows survivor (still hidden)",
         hiddenOnFifth(ws, kPrimary, "old done"));
  const auto day = journal.day("2026-06-24");
  // all_of is true for an empty list, so the emptiness test is needed to catch a merge that lost
  // the day's runs instead of re-attributing them.
  report("merge: journal re-attributed to survivor",
         !day.empty() && std::all_of(day.begin(), day.end(),
                                     [](const Observation& o) { return o.space == kPrimary; }));
  std::error_code ec;
  // exists() returns false on an error too, so without the ec test an unreadable path would count
  // as removed. A path that simply is not there leaves ec clear.
  report("merge: merged-away directory removed", !fs::exists(ws.spaceDir(kOldTwin), ec) && !ec);
  // Complements the directory check above: treeContains() looks at file contents and not names, so
  // it finds old ids left inside ledgers, journals or notes.
  report("merge: no '" + kOldTwin + "' bytes remain anywhere", !treeContains(ws.root(), kOldTwin));
  bool refused = false;
  // Comes last because it acts on the surviving space; whatever the call does, the results above
  // have already been read.
  try {
    SpaceMaintenance::merge(kPrimary, kPrimary, ws, *brain.store);
  } catch (const std::exception&) {
    refused = true;
  }
  report("merge: same-space merge is rejected", refused);
}

// Moves a single fact to another space and checks that its resolution and its source run go along
// with it.
void Run::refile() const {
  const auto brain = freshBrain("refile");
  const auto& ws = brain.ws;
  space(ws, kSecond, "Baltic");
  space(ws, kPrimary, kPrimaryDisplay);
  attempt([&] {
    // The source names 2026-06-25, the day of the run appended below. That link is what lets the
    // checks expect the run to change space with the fact.
    brain.store->addCommitments(kSecond,
                                {fixture("wire deposit", "they_owe", "journal:2026-06-25")});
  });
  ResolutionLedger(ws).resolve(kSecond, "wire deposit", CommitmentResolution::Status::snoozed,
                               "2026-08-01", stamp());
  const auto journal = journalOf(ws);
  journal.append(fixtureRun("2026-06-25T09:00:00Z", "2026-06-25T09:05:00Z", kSecond), "2026-06-25");
  std::optional<SpaceMaintenance::RefileReport> result;
  attempt([&] {
    result = SpaceMaintenance::refileCommitment("wire deposit", kSecond, kPrimary, ws, *brain.store,
                                                true);
  });

  report("refile: moved flag set", result && result->moved);
  // The space held just this fact, so an empty list is the right result.
  report("refile: fact left the wrong space", listed(*brain.store, kSecond).empty());
  report("refile: fact landed in the right space", lists(*brain.store, kPrimary, "wire deposit"));
  const auto resolutions = resolutionFile(ws);
  // Looks for the exact key in the raw file. Since the key includes the space, the move has to
  // leave an entry under the new key and none under the old; a copy would fail the second check.
  const auto keyed = [&](const std::string& space) {
    const auto key = Resolutions::key(space, "wire deposit");
    return std::any_of(resolutions.begin(), resolutions.end(),
                       [&](const CommitmentResolution& r) { return r.key == key; });
  };
  report("refile: resolution migrated cross-space", keyed(kPrimary));
  report("refile: old-space resolution key gone", !keyed(kSecond));
  const auto day = journal.day("2026-06-25");
  report("refile: source journal run re-attributed",
         !day.empty() && std::all_of(day.begin(), day.end(),
                                     [](const Observation& o) { return o.space == kPrimary; }));
  report("refile: ledger keys migrated counted", result && result->ledgerKeysMigrated >= 1);
}

// Corrects a fact's wording and checks the three places that repeat it: the store, the confirmed
// line in MEMORY.md and the resolution key.
void Run::edit() const {
  const auto brain = freshBrain("edit");
  const auto& ws = brain.ws;
  space(ws, kPrimary, kPrimaryDisplay);
  attempt([&] { brain.store->addCommitments(kPrimary, {fixture("snd Q3 quote", "i_owe", "x")}); });
  attempt([&] { ws.appendSpaceMemory(kPrimary, {"- you owe: snd Q3 quote ⟨confirmed⟩"}); });
  ResolutionLedger(ws).resolve(kPrimary, "snd Q3 quote", CommitmentResolution::Status::done,
                               std::nullopt, stamp());
  std::optional<SpaceMaintenance::EditReport> result;
  attempt([&] {
    result = SpaceMaintenance::editCommitment(kPrimary, "snd Q3 quote", "send Q3 quote", ws,
                                              *brain.store);
  });

  report("edit: stored description rewritten", lists(*brain.store, kPrimary, "send Q3 quote"));
  report("edit: old wording gone from store", !lists(*brain.store, kPrimary, "snd Q3 quote"));
  const auto notes = memoryText(ws, kPrimary);
  // Both halves are needed: the first fails if the line was lost, the second if the new line was
  // added beside the old one. The new wording does not contain "snd", so they cannot be confused.
  report("edit: confirmed MEMORY.md line updated",
         text::contains(notes, "send Q3 quote") && !text::contains(notes, "snd Q3 quote"));
  report("edit: prior resolution follows the new wording",
         hiddenOnFifth(ws, kPrimary, "send Q3 quote"));
  report("edit: report counts edit + ledger migration",
         result && result->edited && result->ledgerKeysMigrated >= 1);
}

// Uses the ledger alone. The space ids serve as scopes here, and no spaces are created for them.
void Run::policy() const {
  const auto brain = freshBrain("policy");
  const PolicyLedger ledger(brain.ws);
  ledger.never(kPrimary, "standup reminder", stamp());
  // The rule "standup reminder" is matched inside a longer sentence. The next two checks change
  // one thing each, first the text and then the space, and expect no suppression.
  report("policy: suppresses the same KIND in scope",
         ledger.suppresses("send the daily standup reminder to the team", kPrimary));
  report("policy: leaves unrelated facts alone",
         !ledger.suppresses("send the Q3 invoice", kPrimary));
  report("policy: space-scoped (other space unaffected)",
         !ledger.suppresses("send the daily standup reminder", kSecond));
  // An empty scope makes the rule global, so it must hold even for a space id that was never set
  // up. The undo below has to name the same empty scope and text.
  ledger.never(std::nullopt, "lunch", stamp());
  report("policy: global rule applies to any space",
         ledger.suppresses("book a lunch with the investor", "whatever"));
  ledger.undo(std::nullopt, "lunch");
  report("policy: undo removes the rule", !ledger.suppresses("book a lunch", "x"));
}

// Spreads one space over its directory, the shared ledgers, both journals and a backup, forgets
// it, and then searches the whole workspace for its id.
void Run::forgetSpace() const {
  const auto brain = freshBrain("forget-space");
  const auto& ws = brain.ws;
  space(ws, kZeta, "Zeta");
  attempt(
      [&] { brain.store->addCommitments(kZeta, {fixture("do the zeta thing", "i_owe", "z")}); });
  attempt([&] { ws.appendSpaceMemory(kZeta, {"- durable zeta memory ⟨ingest⟩"}); });
  attempt([&] { SignalsStore(ws).save({kZeta, {"zeta-portal.example"}, {}, {}, {}, 1.0}); });
  attempt([&] {
    PendingStore(ws, brain.store)
        .stage(kZeta, {fixture("staged zeta", "i_owe", "s", std::nullopt, FactSource::perception)});
  });
  RejectionLedger(ws).reject(kZeta, "nope", stamp());
  ResolutionLedger(ws).resolve(kZeta, "do the zeta thing", CommitmentResolution::Status::done,
                               std::nullopt, stamp());
  PolicyLedger(ws).never(kZeta, "whatever", stamp());
  attempt([&] {
    // One entry is the space's id and the other is unrelated, so the purge has to edit the list;
    // deleting the file would lose "keep-token".
    writeJsonFile(ws.agentDir() / "proposals-dismissed.json", Json::array({kZeta, "keep-token"}));
  });
  const auto journal = journalOf(ws);
  journal.append(fixtureRun("2026-06-26T09:00:00Z", "2026-06-26T09:05:00Z", kZeta), "2026-06-26");
  // Shares the day file with the run above, so the purge cannot simply delete the day.
  journal.append(fixtureRun("2026-06-26T10:00:00Z", "2026-06-26T10:05:00Z", "other"), "2026-06-26");
  Observation promise;
  promise.at = promise.until = "2026-06-26T09:30:00Z";
  promise.space = kZeta;
  promise.app = "com.lumo.promise";
  promise.appName = "Lumo · promise";
  promise.title = "caught";
  // The id appears in the free text as well as in the space field, so clearing the field alone
  // would leave it behind for the search to find.
  promise.text = "promised the zeta-9x7 deliverable";
  promise.n = 1;
  promiseJournalOf(ws).append(promise, "2026-06-26");
  // Must come after the fixtures, so that the snapshot contains the id, and before the forget,
  // which has to clean the snapshot too.
  const auto snapshot = BrainBackup::run(ws, "2026-06-26");

  report("forget-space: backup snapshot made (non-vacuous)", snapshot.has_value());
  // Shows that the search can find the id inside the snapshot. Without this, finding nothing after
  // the forget could merely mean that the backup cannot be searched.
  report("forget-space: token present in the BACKUP before forget (non-vacuous)",
         snapshot && treeContains(*snapshot, kZeta));
  report("forget-space: token present BEFORE (non-vacuous)", treeContains(ws.root(), kZeta));

  // Purges nothing and returns a fixed 2. That number in the report shows that the engine called
  // it and passed its count on.
  struct CountingDraftPurge final : DraftPurging {
    int count = 2;
    int purge(const std::optional<std::set<std::string>>&) override { return count; }
  } drafts;
  NoEgressSidecarPurge egress;
  std::optional<PurgeReport> result;
  attempt([&] {
    result = ForgetEngine::forget(ForgetSpace{kZeta}, ws, *brain.store,
                                  std::chrono::system_clock::now(), drafts, egress);
  });

  // One stored commitment, one staged fact and one memory line make 3; the check allows more.
  report("forget-space: report tallies facts (commit+staged+mem)", result && result->facts >= 3);
  report("forget-space: report tallies a journal removal", result && result->journals >= 1);
  report("forget-space: draft seam fired", result && result->drafts == 2);
  report("forget-space: spacesRemoved == 1", result && result->spacesRemoved == 1);
  std::error_code ec;
  report("forget-space: space directory removed", !fs::exists(ws.spaceDir(kZeta), ec) && !ec);
  const auto day = journal.day("2026-06-26");
  // any_of is false for an empty day, so this also fails if the whole day file was dropped.
  report(
      "forget-space: OTHER space's journal survived",
      std::any_of(day.begin(), day.end(), [](const Observation& o) { return o.space == "other"; }));
  report("forget-space: 'keep-token' dismiss entry survived",
         text::contains(readFile(ws.agentDir() / "proposals-dismissed.json").value_or(""),
                        "keep-token"));
  const auto promises = promiseJournalOf(ws).day("2026-06-26");
  report("forget-space: promise-journal scrubbed of the space",
         std::none_of(promises.begin(), promises.end(),
                      [](const Observation& o) { return o.space == kZeta; }));
  report("forget-space: report tallies a backup scrub", result && result->backupsPurged >= 1);
  report("forget-space: ZERO recoverable bytes of the space (grep tree incl. backups/)",
         !treeContains(ws.root(), kZeta));
}

void Run::forgetHour() const {
  const auto brain = freshBrain("forget-hour");
  // With the clock fixed at 12:00, the last hour starts at 11:00: the fact at 11:30 and the run at
  // 11:40 fall inside, while the run at 06:00 and the fact from 1 July stay outside.
  const auto now = *parseIso("2026-07-05T12:00:00Z");
  space(brain.ws, kPrimary, "Northwind");
  attempt([&] {
    brain.store->addCommitments(kPrimary,
                                {fixture("recent fact", "i_owe", "r", "2026-07-05T11:30:00Z"),
                                 fixture("old fact", "i_owe", "o", "2026-07-01T09:00:00Z")});
  });
  const auto journal = journalOf(brain.ws);
  journal.append(fixtureRun("2026-07-05T11:40:00Z", "2026-07-05T11:45:00Z", kPrimary, "recent"),
                 "2026-07-05");
  journal.append(fixtureRun("2026-07-05T06:00:00Z", "2026-07-05T06:05:00Z", kPrimary, "old"),
                 "2026-07-05");
  NoDraftPurge drafts;
  NoEgressSidecarPurge egress;
  std::optional<PurgeReport> result;
  attempt([&] {
    result = ForgetEngine::forget(ForgetLastHour{}, brain.ws, *brain.store, now, drafts, egress);
  });
  report("forget-hour: in-window fact removed", !lists(*brain.store, kPrimary, "recent fact"));
  report("forget-hour: out-of-window fact kept", lists(*brain.store, kPrimary, "old fact"));
  // Two runs went into this day file and one is in the window, so exactly one must be left; zero
  // would mean that the whole day was cleared.
  report("forget-hour: only recent journal obs dropped", journal.day("2026-07-05").size() == 1);
  report("forget-hour: report tallies (1 fact, 1 journal)",
         result && result->facts == 1 && result->journals == 1);
}

void Run::forgetToday() const {
  const auto brain = freshBrain("forget-today");
  space(brain.ws, kPrimary, "Northwind");
  attempt([&] {
    // The fact is tied to the day twice, by its source and by its observation time.
    brain.store->addCommitments(
        kPrimary, {fixture("todays", "i_owe", "journal:2026-07-05", "2026-07-05T08:00:00Z")});
  });
  const auto journal = journalOf(brain.ws);
  journal.append(fixtureRun("2026-07-05T08:00:00Z", "2026-07-05T08:05:00Z", kPrimary),
                 "2026-07-05");
  NoDraftPurge drafts;
  NoEgressSidecarPurge egress;
  attempt([&] {
    // The day is passed explicitly, so 5 July must be cleared even though the clock argument is
    // the real current time.
    ForgetEngine::forget(ForgetToday{"2026-07-05"}, brain.ws, *brain.store,
                         std::chrono::system_clock::now(), drafts, egress);
  });
  report("forget-today: day journal cleared", journal.day("2026-07-05").empty());
  report("forget-today: the day's fact removed", listed(*brain.store, kPrimary).empty());
}

void Run::forgetRange() const {
  const auto brain = freshBrain("forget-range");
  space(brain.ws, kPrimary, "Northwind");
  attempt([&] {
    brain.store->addCommitments(kPrimary,
                                {fixture("in range", "i_owe", "a", "2026-06-15T08:00:00Z"),
                                 fixture("out of range", "i_owe", "b", "2026-07-01T08:00:00Z")});
  });
  const auto journal = journalOf(brain.ws);
  journal.append(fixtureRun("2026-06-15T08:00:00Z", "2026-06-15T08:05:00Z", kPrimary),
                 "2026-06-15");
  journal.append(fixtureRun("2026-07-01T08:00:00Z", "2026-07-01T08:05:00Z", kPrimary),
                 "2026-07-01");
  NoDraftPurge drafts;
  NoEgressSidecarPurge egress;
  attempt([&] {
    // The range covers June. One fixture lies in the middle, on 15 June, and the other on 1 July,
    // the day after the range ends, so a range that runs one day too long is caught.
    ForgetEngine::forget(ForgetRange{"2026-06-01", "2026-06-30"}, brain.ws, *brain.store,
                         std::chrono::system_clock::now(), drafts, egress);
  });
  report("forget-range: in-range fact removed", !lists(*brain.store, kPrimary, "in range"));
  report("forget-range: out-of-range fact kept", lists(*brain.store, kPrimary, "out of range"));
  report("forget-range: in-range journal cleared, out-of-range kept",
         journal.day("2026-06-15").empty() && !journal.day("2026-07-01").empty());
}

// Puts "drop me" in the store, in MEMORY.md and among the staged facts, which gives the 3 expected
// in the report. "keep me" shows that the space was not simply emptied.
void Run::forgetFact() const {
  const auto brain = freshBrain("forget-fact");
  const auto& ws = brain.ws;
  space(ws, kPrimary, "Northwind");
  attempt([&] {
    brain.store->addCommitments(
        kPrimary, {fixture("keep me", "i_owe", "k"), fixture("drop me", "i_owe", "d")});
  });
  attempt([&] { ws.appendSpaceMemory(kPrimary, {"- you owe: drop me ⟨confirmed⟩"}); });
  attempt([&] {
    // The staged copy has the other direction, "they_owe", so it must be matched by its
    // description and not by the direction.
    PendingStore(ws, brain.store)
        .stage(kPrimary,
               {fixture("drop me", "they_owe", "p", std::nullopt, FactSource::perception)});
  });
  NoDraftPurge drafts;
  NoEgressSidecarPurge egress;
  std::optional<PurgeReport> result;
  attempt([&] {
    result = ForgetEngine::forget(ForgetFact{kPrimary, "drop me"}, ws, *brain.store,
                                  std::chrono::system_clock::now(), drafts, egress);
  });
  report("forget-fact: target removed from store", !lists(*brain.store, kPrimary, "drop me"));
  report("forget-fact: sibling fact kept", lists(*brain.store, kPrimary, "keep me"));
  report("forget-fact: confirmed memory line removed",
         !text::contains(memoryText(ws, kPrimary), "drop me"));
  const auto staged = pendingFile(ws, kPrimary);
  report("forget-fact: staged copy removed",
         std::none_of(staged.begin(), staged.end(),
                      [](const StoredCommitment& c) { return c.description == "drop me"; }));
  report("forget-fact: report tallies (store+staged+mem)", result && result->facts >= 3);
}

// Tests the journal directly, without the forget engine, and compares the raw lines on disk as
// well as the parsed runs.
void Run::forgetRun() const {
  const auto brain = freshBrain("forget-run");
  const auto journal = journalOf(brain.ws);
  const std::string day = "2026-07-06";
  // Returns the non-empty lines of the day file as raw bytes, so that a line rewritten with the
  // same meaning still counts as changed. A missing file gives no lines.
  const auto rawLines = [&] {
    std::vector<std::string> lines;
    const auto bytes = readFile(journal.url(day));
    if (!bytes) return lines;
    std::size_t start = 0;
    while (start <= bytes->size()) {
      // Without a further newline, find() returns npos and min() turns it into the file size, so
      // an unterminated last line is kept. For "ab\ncd\n" the starts are 0, 3 and 6; the last
      // yields an empty piece, which is skipped, and 7 ends the loop.
      const auto end = std::min(bytes->find('\n', start), bytes->size());
      if (end > start) lines.push_back(bytes->substr(start, end - start));
      start = end + 1;
    }
    return lines;
  };
  const std::vector<Observation> runs = {
      fixtureRun("2026-07-06T09:00:00Z", "2026-07-06T09:05:00Z", kPrimary, "r1"),
      fixtureRun("2026-07-06T10:00:00Z", "2026-07-06T10:05:00Z", kPrimary, "r2"),
      fixtureRun("2026-07-06T11:00:00Z", "2026-07-06T11:05:00Z", kPrimary, "r3"),
  };
  for (const auto& run : runs) journal.append(run, day);
  // A run is identified by its day, start, end, app and title together.
  const auto forget = [&](const Observation& o) {
    return journal.forgetRun(day, o.at, o.until, "com.x", o.title);
  };

  const auto before = rawLines();
  // Later checks compare against these three lines, so this one confirms that each run takes
  // exactly one line and can be read back.
  report("forget-run: three runs on tape BEFORE (non-vacuous)",
         before.size() == 3 && journal.day(day).size() == 3);
  const bool dropped = forget(runs[1]);
  const auto after = journal.day(day);
  report("forget-run: reports the drop", dropped);
  report("forget-run: exactly N-1 runs remain", after.size() == 2);
  std::vector<std::string> titles;
  for (const auto& o : after) titles.push_back(o.title.value_or(""));
  report("forget-run: the right run is gone, siblings kept in order",
         titles == std::vector<std::string>{"r1", "r3"});
  // The size test comes first because it guards the access to before[2].
  report("forget-run: surviving lines byte-identical on disk",
         before.size() >= 3 && rawLines() == std::vector<std::string>{before[0], before[2]});
  const auto beforeSecond = rawLines();
  // The same run was already dropped above, so the call must return false and leave the bytes as
  // they were.
  const bool again = forget(runs[1]);
  report("forget-run: forgetting a nonexistent run is a clean no-op (file untouched)",
         !again && rawLines() == beforeSecond);
  report("forget-run: forgetting on a missing day is a clean no-op",
         !journal.forgetRun("1999-01-01", "2026-07-06T09:00:00Z", "2026-07-06T09:05:00Z", "x",
                            std::nullopt));
  // Removes the remaining two runs. The journal is then expected to delete the day file and not
  // leave an empty one.
  forget(runs[0]);
  forget(runs[2]);
  std::error_code ec;
  // The path is spelled out by hand, so it must be kept in step with the directory in journalOf()
  // and with the journal's file naming.
  report("forget-run: last run's forget removes the day file (same as day-level forget)",
         !fs::exists(brain.ws.agentDir() / "journal" / (day + ".jsonl"), ec) &&
             journal.day(day).empty());
}

// Plants a marker in space A, in the store and in MEMORY.md, and then reads space B in three ways
// to show that nothing crosses over.
void Run::canary() const {
  const auto brain = freshBrain("canary");
  const auto& ws = brain.ws;
  space(ws, "space-a", "A");
  space(ws, "space-b", "B");
  attempt([&] { brain.store->addCommitments("space-a", {fixture(kCanary, "i_owe", "x")}); });
  attempt([&] { ws.appendSpaceMemory("space-a", {"- secret: " + kCanary + " ⟨ingest⟩"}); });

  // Confirms that the marker was really stored; otherwise its absence from space B would prove
  // nothing.
  report("canary: planted in space A commitments", lists(*brain.store, "space-a", kCanary));
  const auto other = listed(*brain.store, "space-b");
  report("canary: ABSENT from space B commitments",
         std::none_of(other.begin(), other.end(), [](const StoredCommitment& c) {
           // Searches within the description, so a marker embedded in longer text is found too.
           return text::contains(c.description, kCanary);
         }));
  report("canary: ABSENT from space B MEMORY.md",
         !text::contains(memoryText(ws, "space-b"), kCanary));
  std::vector<std::string> recent;
  attempt([&] { recent = ws.recentMemory("space-b", 3); });
  report("canary: ABSENT from space B recentMemory read",
         std::none_of(recent.begin(), recent.end(),
                      [](const std::string& line) { return text::contains(line, kCanary); }));
}

}  // namespace

// Runs the full set of scenarios for one kind of store. The factory is called once per scenario,
// with that scenario's new workspace, and has to return a store for it.
void runMemoryCorrectnessSelftest(const std::function<void(std::string, bool)>& check,
                                  const std::string& label,
                                  const MemorySelftestStoreFactory& makeStore) {
  // Declared before the Run, so it is destroyed after it and the folder object lives through all
  // the scenarios.
  const SelftestFolder scratch("lumo-mem-");
  // Not made as our own: every write goes nowhere (nothing can be created under a device
  // file), so the checks fail rather than write through whatever is there.
  const fs::path root = scratch.ok() ? scratch.path() : fs::path("/dev/null/lumo-mem");
  const Run run(check, label, makeStore, root);
  run.merge();
  run.refile();
  run.edit();
  run.policy();
  run.forgetSpace();
  run.forgetHour();
  run.forgetToday();
  run.forgetRange();
  run.forgetFact();
  run.forgetRun();
  run.canary();
}

}  // namespace lumo
