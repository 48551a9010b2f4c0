/*
 * Runs merges, refilings and rewordings on real workspaces in temporary folders and compares the
 * files and records left behind with what was there before. The Maintenance fixture seeds spaces
 * through the stores and ledgers, and its listing() takes a snapshot of the workspace that tests
 * compare before and after a call. Later tests let two processes write to one space, then kill a
 * merging process at named steps and at random moments, and compare what the next use leaves with
 * an uninterrupted merge. The journal codec and the merge step hook are process-wide, so the
 * fixture restores the codec and the hook is set only in a child process.
 */
#include "kit/spaces/SpaceMaintenance.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <random>
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/extraction/StagedBlockLedger.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using Kind = SpaceMaintenance::MaintenanceError::Kind;
using Status = CommitmentResolution::Status;

// The default source is an ordinary file name. A refile moves journal runs only when the source
// reads "journal:" and a day, so a test about that passes its own source.
StoredCommitment commitment(const std::string& description, const std::string& direction = "i_owe",
                            const std::string& sourceFile = "notes.md") {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.sourceFile = sourceFile;
  return c;
}

// The same timestamp fills the first two fields, and a null space stands for a run that belongs to
// no space. The day is not taken from the timestamp: callers pass it to append separately.
Observation run(const std::string& at, const std::optional<std::string>& space) {
  return {at, at, space, "org.mozilla.firefox", "Firefox", "Quote", std::nullopt, 1};
}

// Keeps the order of the list, so comparing the result also checks the order in which the store
// returns its records.
std::vector<std::string> descriptions(const std::vector<StoredCommitment>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.description);
  return out;
}

class Maintenance : public ::testing::Test {
 protected:
  // The default codec belongs to the process, not to the fixture, so the old one is remembered
  // before it is replaced. The day cache is dropped on both sides of a test, so days read under
  // another workspace or codec do not carry over.
  void SetUp() override {
    DayJournal::clearDayCache();
    previousCodec_ = DayJournal::defaultCodec();
    DayJournal::setDefaultCodec(codec_);
  }
  void TearDown() override {
    DayJournal::setDefaultCodec(previousCodec_);
    DayJournal::clearDayCache();
  }

  void makeSpace(const std::string& id, const std::string& display) const {
    workspace_.ensureSpace(id, display, "client", CloudPolicy::cloudOK);
  }
  void writeNotes(const std::string& id, const std::string& text) const {
    writeFileAtomically(workspace_.spaceDir(id) / "MEMORY.md", text);
  }
  std::string notes(const std::string& id) const {
    // A missing or unreadable file gives a text no test writes, so it cannot be mistaken for empty
    // notes.
    return readFile(workspace_.spaceDir(id) / "MEMORY.md").value_or("<missing>");
  }

  // Every file of the workspace with its contents, journal lines decoded.
  std::map<std::string, std::string> listing() const {
    // The map is keyed by path relative to the workspace, so two equal listings mean that no file
    // appeared, vanished or changed its contents. Only regular files are recorded; an empty folder
    // does not show.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), tmp_.path()).string();
      std::string contents = readFile(entry.path()).value_or("<unreadable>");
      // Journal lines are encrypted on disk, so a search for a space id in the raw bytes would
      // find nothing. Each line is decoded on its own, because each is sealed on its own.
      if (relative.find("journal/") != std::string::npos) {
        std::string decoded;
        std::istringstream lines(contents);
        for (std::string line; std::getline(lines, line);) decoded += codec_->decode(line) + "\n";
        contents = decoded;
      }
      files[relative] = contents;
    }
    return files;
  }
  static std::string describe(const std::map<std::string, std::string>& files) {
    std::string out;
    for (const auto& [path, contents] : files) out += "== " + path + "\n" + contents + "\n";
    return out;
  }
  // The files whose path or decoded contents name `id`.
  std::set<std::string> filesNaming(const std::string& id) const {
    std::set<std::string> naming;
    for (const auto& [path, contents] : listing()) {
      if (path.find(id) != std::string::npos || contents.find(id) != std::string::npos) {
        // An archive folder's name ends in a time stamp that changes from run to run. Archive
        // paths are therefore folded into one fixed entry, and the set keeps it once however many
        // archived files match.
        naming.insert(path.rfind("agent/merged/", 0) == 0 ? "agent/merged/…" : path);
      }
    }
    return naming;
  }

  // The order of these members matters: workspace_ is built from tmp_'s path and store_ from
  // workspace_, and C++ initialises members in the order of declaration. Destruction runs
  // backwards, so the store goes before the folder it writes to.
  test::TempDir tmp_;
  Workspace workspace_{tmp_.path()};
  FileMemoryStore store_{workspace_};
  std::shared_ptr<const JournalCodec> codec_ =
      std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7));
  std::shared_ptr<const JournalCodec> previousCodec_;
};

// The counts in the rendered report follow from this setup. Of the two commitments in harbor-old,
// the quote differs from harbor's only by "the" and collapses, and the venue moves: "1 commitments
// (+1 deduped)".
TEST_F(Maintenance, MergeCarriesEveryRecordAndTheOldIdSurvivesOnlyWhereItMust) {
  makeSpace("harbor", "Harbor");
  makeSpace("harbor-old", "Harbor");  // one display name for two spaces: ids decide
  store_.addCommitments("harbor", {commitment("send the Q3 quote to Ann")});
  store_.addCommitments("harbor-old", {commitment("send Q3 quote to Ann"),
                                       commitment("book the venue for the offsite", "they_owe")});
  writeNotes("harbor", "# Harbor\n- you owe: send the Q3 quote\n");
  // Only the last of these four lines should be carried. The heading and the prose are not "- "
  // lines, and the quote line is already in harbor's notes, so the report counts 1 memory line.
  writeNotes("harbor-old",
             "# Old notes\nprose the operator wrote\n- you owe: send the Q3 quote\n"
             "- they owe: book the venue");
  const PendingStore pending(workspace_, nullptr);
  pending.stage("harbor-old", {commitment("renew the domain")});
  const SignalsStore signals(workspace_);
  signals.save({"harbor", {"harbor.com"}, {"Harbor"}, {}, {}, 0.8});
  signals.save({"harbor-old", {"oldharbor.com", "harbor.com"}, {"Harbor Old"}, {}, {"ann@x"}, 0.3});
  // The "|" inside the description is deliberate input: resolution keys put this character after
  // the space id, and a re-keyed rejection must still give its description back whole.
  RejectionLedger(workspace_).reject("harbor-old", "pay a|b invoice", "2026-06-24T10:00:00Z");
  ResolutionLedger(workspace_)
      .resolve("harbor-old", "book the venue for the offsite", Status::done, std::nullopt,
               "2026-06-24T10:00:00Z");
  // The snooze, the policy, the staged block and the trace line are records a merge leaves under
  // the old id. They account for the agent files, other than the archive, that the test later
  // expects to name harbor-old.
  SnoozeLedger(workspace_).snooze("harbor-old", "book the venue for the offsite", "2026-06-25");
  PolicyLedger(workspace_).never("harbor-old", "newsletter", "2026-06-24T10:00:00Z");
  StagedBlockLedger(workspace_)
      .record("block", "2026-06-25", "Harbor", "harbor-old", 1, "2026-06-25T10:00:00Z");
  appendLine(workspace_.agentDir() / "trace.jsonl",
             R"({"at":"2026-06-25T10:00:00Z","chosen":"harbor-old","outcome":"switch"})");
  // Three runs over two days, of which one belongs to harbor-old. The merge should re-attribute
  // that one and leave both meadow runs alone, so the file of 2026-06-26 must come out unchanged.
  const DayJournal journal(workspace_);
  journal.append(run("2026-06-25T09:00:00Z", "harbor-old"), "2026-06-25");
  journal.append(run("2026-06-25T09:05:00Z", "meadow"), "2026-06-25");
  journal.append(run("2026-06-26T09:00:00Z", "meadow"), "2026-06-26");
  // A line sealed under another key is kept byte for byte.
  const std::string foreign =
      EncryptedJournalCodec(crypto::Bytes(32, 9)).encode(run("x", "harbor-old").toJournalJson());
  appendLine(journal.url("2026-06-25"), foreign);
  // This run is re-attributed too but does not count in the report, which covers the day journal
  // alone. That is why the expected text says 1 run across 1 day, although two journals hold one
  // for harbor-old.
  DayJournal(workspace_.promiseJournalDir())
      .append(run("2026-06-25T09:00:00Z", "harbor-old"), "2026-06-25");
  // The foreign line was appended straight to the file, past DayJournal, so a day cached from the
  // earlier appends could lack it.
  DayJournal::clearDayCache();
  const auto before = listing();

  const auto report = SpaceMaintenance::merge("harbor", "harbor-old", workspace_, store_);

  const auto after = listing();
  SCOPED_TRACE("before:\n" + describe(before) + "\nafter:\n" + describe(after));
  EXPECT_EQ(report.render(),
            "merged harbor-old \u2192 harbor: 1 commitments (+1 deduped), 1 memory lines, "
            "1 staged, 1 rejections + 1 resolutions re-keyed, 1 journal runs re-attributed "
            "across 1 days");
  EXPECT_TRUE(report.signalsMerged);
  // The survivor's own commitments come first and its wording wins: the collapsed pair stays as
  // "send the Q3 quote to Ann", not as the shorter text from harbor-old.
  EXPECT_EQ(
      descriptions(store_.commitments("harbor")),
      (std::vector<std::string>{"send the Q3 quote to Ann", "book the venue for the offsite"}));
  EXPECT_EQ(notes("harbor"),
            "# Harbor\n- you owe: send the Q3 quote\n- they owe: book the venue\n");
  EXPECT_EQ(descriptions(pending.list("harbor")), std::vector<std::string>{"renew the domain"});
  // The union lists the survivor's values first and adds those it lacks, so "harbor.com", present
  // on both sides, appears once. The weight is the survivor's 0.8.
  EXPECT_EQ(signals.load("harbor"), (SpaceSignals{"harbor",
                                                  {"harbor.com", "oldharbor.com"},
                                                  {"Harbor", "Harbor Old"},
                                                  {},
                                                  {"ann@x"},
                                                  0.8}));
  EXPECT_EQ(RejectionLedger(workspace_).rejectedDescriptions("harbor"),
            std::vector<std::string>{"pay a|b invoice"});
  EXPECT_TRUE(ResolutionLedger(workspace_)
                  .isHidden("harbor", "book the venue for the offsite", "2026-06-26"));
  EXPECT_NE(after.at("agent/journal/2026-06-25.jsonl").find(R"("space":"harbor")"),
            std::string::npos);
  // Checked in the raw file, because the listing holds decoded text. The line cannot be opened
  // with this key, so it must stay sealed as it was, even though the run inside it names
  // harbor-old.
  EXPECT_NE(readFile(journal.url("2026-06-25"))->find(foreign), std::string::npos);
  EXPECT_EQ(after.at("agent/journal/2026-06-26.jsonl"),
            before.at("agent/journal/2026-06-26.jsonl"));
  EXPECT_FALSE(fs::exists(workspace_.spaceDir("harbor-old")));
  EXPECT_TRUE(workspace_.listSpaces().size() == 1);

  // The complete list of places where the old id may remain. A new kind of record that names a
  // space fails here until the merge carries it or it is added on purpose.
  const std::set<std::string> expected = {"agent/snoozed.json", "agent/policy-ledger.json",
                                          "agent/trace.jsonl", "agent/distill/2026-06-25.json",
                                          "agent/merged/…"};
  EXPECT_EQ(filesNaming("harbor-old"), expected);
  // The archive keeps what nothing could carry: the prose and the heading. Its files name
  // the survivor (so forgetting it takes them), never the old id: the signals were carried.
  bool prose = false;
  std::optional<std::string> survivor;
  for (const auto& [path, contents] : after) {
    if (path.rfind("agent/merged/harbor-old-", 0) != 0) continue;
    EXPECT_EQ(contents.find("harbor-old"), std::string::npos) << path;
    if (path.ends_with("/MEMORY.md")) {
      prose = contents.find("prose the operator wrote") != std::string::npos;
    }
    if (path.ends_with("/.merged-into")) survivor = contents;
  }
  EXPECT_TRUE(prose);
  EXPECT_EQ(survivor, "harbor");
  EXPECT_EQ(SpaceMaintenance::mergeArchives(workspace_, "harbor").size(), 1u);
  EXPECT_EQ(SpaceMaintenance::mergeArchives(workspace_, "harbor-old").size(), 1u);
  // "harb" is the beginning of both ids, so an archive lookup that matched by prefix instead of by
  // whole id would return something here.
  EXPECT_TRUE(SpaceMaintenance::mergeArchives(workspace_, "harb").empty());
}

TEST_F(Maintenance, MergeRefusesBeforeWritingAnything) {
  makeSpace("harbor", "Harbor");
  const auto before = listing();
  // Turns each outcome into a short text so that the cases below can be compared directly.
  // MaintenanceError derives from Error, so its handler has to come first; otherwise a same-space
  // or missing-space refusal would be reported as a refused id.
  const auto refusal = [&](const std::string& survivor, const std::string& away) {
    try {
      SpaceMaintenance::merge(survivor, away, workspace_, store_);
    } catch (const SpaceMaintenance::MaintenanceError& e) {
      return std::string(e.kind() == Kind::sameSpace ? "same" : "missing:" + e.spaceID());
    } catch (const Error&) {
      return std::string("refused id");
    }
    return std::string("merged");
  };
  EXPECT_EQ(refusal("harbor", "harbor"), "same");
  EXPECT_EQ(refusal("harbor", "nowhere"), "missing:nowhere");
  // The last id needs its explicit length of 3: built from the plain literal, the string would end
  // at the zero byte and become the valid id "a". Each bad id is tried on both sides, since either
  // one becomes part of a path.
  for (const std::string& bad : std::vector<std::string>{"", "..", "a/b", std::string("a\0b", 3)}) {
    EXPECT_EQ(refusal("harbor", bad), "refused id") << bad;
    EXPECT_EQ(refusal(bad, "harbor"), "refused id") << bad;
  }
  // One snapshot covers the whole series of refusals, including those where the other id was
  // valid. None may leave a marker, a folder or a changed record.
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(SpaceMaintenance::MaintenanceError::noSuchSpace("a"),
            SpaceMaintenance::MaintenanceError::noSuchSpace("a"));
  EXPECT_FALSE(SpaceMaintenance::MaintenanceError::noSuchSpace("a") ==
               SpaceMaintenance::MaintenanceError::noSuchSpace("b"));
}

TEST_F(Maintenance, MergeIntoAMissingSurvivorFromAFolderWithoutHeader) {
  // The folder is made by hand, without ensureSpace, so it has no SPACE.md. A merge must accept it
  // as an existing space all the same.
  fs::create_directories(workspace_.spaceDir("loose"));
  store_.addCommitments("loose", {commitment("call the harbor master")});
  const auto report = SpaceMaintenance::merge("harbor-new", "loose", workspace_, store_);
  EXPECT_EQ(report.commitmentsMoved, 1);
  EXPECT_FALSE(report.signalsMerged);
  // There is no header to take anything from, so the new survivor gets its display name from its
  // id ("harbor-new" gives "Harbor New"), the redacted cloud policy and the role project. As the
  // source has no signals, no signals file is made either.
  EXPECT_EQ(workspace_.spaceDisplay("harbor-new"), "Harbor New");
  EXPECT_EQ(workspace_.cloudPolicy("harbor-new"), CloudPolicy::redacted);
  EXPECT_NE(readFile(workspace_.spaceDir("harbor-new") / "SPACE.md")->find("role: project"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(workspace_.spaceDir("harbor-new") / "signals.json"));
}

TEST_F(Maintenance, MergeCollapsesOnlySameDirectionNearDuplicates) {
  makeSpace("a", "A");
  makeSpace("b", "B");
  store_.addCommitments("a", {commitment("send the signed contract", "i_owe")});
  // Five records come in and four move: the contract in the other direction, one of the two budget
  // wordings and both "?!". The second budget wording collapses into the first, which shows that
  // incoming records are compared with each other as well as with the survivor's.
  store_.addCommitments(
      "b", {commitment("send the signed contract", "they_owe"),  // other direction: kept
            commitment("review the draft budget"), commitment("review draft budget"),  // one
            commitment("?!"), commitment("?!")});  // no words: never near-duplicates
  const PendingStore pending(workspace_, nullptr);
  pending.stage("a", {commitment("call the printer")});
  StoredCommitment dated = commitment("call the printer");
  dated.dueDate = "2026-07-01";  // only adds a due date: dropped
  // One of these three reaches the survivor's queue. The dated printer item is already staged
  // there, and the contract (i_owe by default) is already a commitment of the survivor in the same
  // direction, so only "water plants" is new.
  pending.stage("b", {dated, commitment("send the signed contract"), commitment("water plants")});

  const auto report = SpaceMaintenance::merge("a", "b", workspace_, store_);
  EXPECT_EQ(report.commitmentsMoved, 4);
  EXPECT_EQ(report.commitmentsDeduped, 1);
  EXPECT_EQ(descriptions(store_.commitments("a")),
            (std::vector<std::string>{"send the signed contract", "send the signed contract",
                                      "review the draft budget", "?!", "?!"}));
  EXPECT_EQ(descriptions(pending.list("a")),
            (std::vector<std::string>{"call the printer", "water plants"}));
}

TEST_F(Maintenance, MergedSignalsGoToTheSurvivorsOwnFile) {
  makeSpace("a", "A");
  makeSpace("b", "B");
  makeSpace("other", "Other");
  // A hand-edited survivor file naming another space.
  writeFileAtomically(workspace_.spaceDir("a") / "signals.json",
                      R"({"spaceID": "other", "domains": ["a.com"], "titleSubstrings": [],
                          "pathGlobs": [], "people": [], "weight": 0.5})");
  const SignalsStore signals(workspace_);
  signals.save({"b", {"b.com"}, {}, {}, {}, 1.0});
  EXPECT_TRUE(SpaceMaintenance::merge("a", "b", workspace_, store_).signalsMerged);
  // The result must land in a's own folder under the id "a", although the file that was read
  // claims to be "other". The weight stays at the survivor's 0.5 and is not raised to the incoming
  // 1.0.
  EXPECT_EQ(signals.load("a"), (SpaceSignals{"a", {"a.com", "b.com"}, {}, {}, {}, 0.5}));
  EXPECT_FALSE(fs::exists(workspace_.spaceDir("other") / "signals.json"));
}

// A store whose reads of one scope fail, as a database read can.
class FailingScope : public FileMemoryStore {
 public:
  FailingScope(Workspace workspace, std::string failing)
      : FileMemoryStore(std::move(workspace)), failing_(std::move(failing)) {}
  // Fails for one space only, so reads of the other spaces still work and the test can tell which
  // read stopped the merge.
  std::vector<StoredCommitment> commitments(const std::string& space) override {
    if (space == failing_) throw Error("disk I/O error");
    return FileMemoryStore::commitments(space);
  }

 private:
  std::string failing_;
};

TEST_F(Maintenance, AnUnreadableMergedAwayScopeStopsTheMergeBeforeAnyWrite) {
  makeSpace("b", "B");
  writeNotes("b", "- note\n");
  const auto before = listing();
  FailingScope failing(workspace_, "b");
  // The survivor does not exist yet, so the merge would have to create it. The unchanged listing
  // then shows that the merged-away commitments are read before the survivor's header or the merge
  // marker is written.
  EXPECT_THROW(SpaceMaintenance::merge("new-survivor", "b", workspace_, failing), Error);
  EXPECT_EQ(listing(), before);
}

TEST_F(Maintenance, RefileMovesTheCommitmentWithItsKeysAndThatDaysRuns) {
  makeSpace("harbor", "Harbor");
  const auto wire = commitment("wire deposit", "i_owe", "journal:2026-06-25");
  // Two commitments share the wording and only the first carries a journal source. The first match
  // is the one that moves; the later one stays in harbor behind "other".
  store_.addCommitments("harbor", {commitment("other"), wire, commitment("wire deposit")});
  ResolutionLedger(workspace_)
      .resolve("harbor", "wire deposit", Status::snoozed, "2026-07-01", "2026-06-25T10:00:00Z");
  RejectionLedger(workspace_).reject("harbor", "wire deposit", "2026-06-25T10:00:00Z");
  const DayJournal journal(workspace_);
  journal.append(run("2026-06-25T09:00:00Z", "harbor"), "2026-06-25");
  journal.append(run("2026-06-25T09:10:00Z", "harbor"), "2026-06-25");
  journal.append(run("2026-06-24T09:00:00Z", "harbor"), "2026-06-24");
  const auto before = listing();

  const auto report = SpaceMaintenance::refileCommitment("wire deposit", "harbor", "meadow",
                                                         workspace_, store_, true);
  const auto after = listing();
  SCOPED_TRACE("before:\n" + describe(before) + "\nafter:\n" + describe(after));

  EXPECT_TRUE(report.moved);
  // One resolution key and one rejection key make 2. The two runs rewritten are those of
  // 2026-06-25, the day named in the commitment's source; the run of 2026-06-24 belongs to harbor
  // as well but stays.
  EXPECT_EQ(report.ledgerKeysMigrated, 2);
  EXPECT_EQ(report.journal.rewritten, 2);
  EXPECT_EQ(report.journal.daysTouched, 1);
  EXPECT_EQ(store_.commitments("meadow"), std::vector<StoredCommitment>{wire});
  EXPECT_EQ(descriptions(store_.commitments("harbor")),
            (std::vector<std::string>{"other", "wire deposit"}));
  EXPECT_EQ(workspace_.spaceDisplay("meadow"), "Meadow");
  EXPECT_EQ(RejectionLedger(workspace_).rejectedDescriptions("meadow"),
            std::vector<std::string>{"wire deposit"});
  EXPECT_EQ(after.at("agent/commitment-resolutions.json").find("harbor|"), std::string::npos);
  EXPECT_EQ(after.at("agent/journal/2026-06-25.jsonl").find("harbor"), std::string::npos);
  EXPECT_EQ(after.at("agent/journal/2026-06-24.jsonl"),
            before.at("agent/journal/2026-06-24.jsonl"));
}

// Three calls leave the journal alone for different reasons: no commitment matches, the caller
// passes false, and the commitment came from "rent.md" rather than from a journal day. An empty
// journal report and the unchanged day file confirm it.
TEST_F(Maintenance, RefileThatFindsNothingOrSkipsTheJournalWritesOnlyWhatItMust) {
  makeSpace("harbor", "Harbor");
  const DayJournal journal(workspace_);
  journal.append(run("2026-06-25T09:00:00Z", "harbor"), "2026-06-25");
  store_.addCommitments("harbor", {commitment("wire deposit", "i_owe", "journal:2026-06-25"),
                                   commitment("pay rent", "i_owe", "rent.md")});
  const auto before = listing();

  auto report =
      SpaceMaintenance::refileCommitment("absent", "harbor", "meadow", workspace_, store_, true);
  EXPECT_FALSE(report.moved);
  EXPECT_EQ(listing(), before);  // not even the target space

  report = SpaceMaintenance::refileCommitment("wire deposit", "harbor", "meadow", workspace_,
                                              store_, false);
  EXPECT_TRUE(report.moved);
  EXPECT_EQ(report.journal, JournalRewriter::Report{});
  report =
      SpaceMaintenance::refileCommitment("pay rent", "harbor", "meadow", workspace_, store_, true);
  EXPECT_EQ(report.journal, JournalRewriter::Report{});
  EXPECT_EQ(listing().at("agent/journal/2026-06-25.jsonl"),
            before.at("agent/journal/2026-06-25.jsonl"));
  // By now "pay rent" does exist in meadow, so the refusal comes from the equal ids and not from a
  // missing commitment.
  EXPECT_THROW(
      SpaceMaintenance::refileCommitment("pay rent", "meadow", "meadow", workspace_, store_, true),
      SpaceMaintenance::MaintenanceError);
}

TEST_F(Maintenance, ARefileWhoseSourceCannotLetGoKeepsTheCommitmentInBothPlaces) {
  makeSpace("harbor", "Harbor");
  makeSpace("meadow", "Meadow");
  store_.addCommitments("harbor", {commitment("wire deposit")});
  // The source folder can be read but not written. The refile finds the commitment and writes it
  // to meadow, then fails when it tries to remove it from harbor. A process running as root
  // ignores such permissions, hence the skip below.
  test::ReadOnlyFolder locked(workspace_.spaceDir("harbor"));
  if (!locked.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  EXPECT_THROW(SpaceMaintenance::refileCommitment("wire deposit", "harbor", "meadow", workspace_,
                                                  store_, true),
               Error);
  EXPECT_EQ(descriptions(store_.commitments("harbor")), std::vector<std::string>{"wire deposit"});
  EXPECT_EQ(descriptions(store_.commitments("meadow")), std::vector<std::string>{"wire deposit"});
}

TEST_F(Maintenance, EditRewordsTheCommitmentItsWholeWordNotesAndItsKeys) {
  makeSpace("harbor", "Harbor");
  store_.addCommitments("harbor", {commitment("snd Q3 quote"), commitment("snd Q3 quote")});
  // The five parts test different rules: a heading is left alone, a plain note is reworded, a note
  // with two occurrences has both replaced, and "resnd Q3 quotes" contains the wording only inside
  // longer words. The count is of lines, not occurrences, so it is 2. The blank line at the end
  // must survive.
  writeNotes("harbor",
             "# snd Q3 quote\n- you owe: snd Q3 quote\n- snd Q3 quote, then snd Q3 quote again\n"
             "- resnd Q3 quotes\n\n");
  ResolutionLedger(workspace_)
      .resolve("harbor", "snd Q3 quote", Status::done, std::nullopt, "2026-06-25T10:00:00Z");
  RejectionLedger(workspace_).reject("harbor", "snd Q3 quote", "2026-06-25T10:00:00Z");

  const auto before = listing();
  const auto report = SpaceMaintenance::editCommitment("harbor", "snd Q3 quote", "send Q3 quote",
                                                       workspace_, store_);
  SCOPED_TRACE("before:\n" + describe(before) + "\nafter:\n" + describe(listing()));
  // The old wording stays only in the heading, inside another word and in the second record.
  EXPECT_EQ(filesNaming("snd Q3 quote"),
            (std::set<std::string>{"spaces/harbor/MEMORY.md", "spaces/harbor/commitments.json"}));
  EXPECT_TRUE(report.edited);
  EXPECT_EQ(report.memoryLinesUpdated, 2);
  EXPECT_EQ(report.ledgerKeysMigrated, 2);
  EXPECT_EQ(descriptions(store_.commitments("harbor")),
            (std::vector<std::string>{"send Q3 quote", "snd Q3 quote"}));
  EXPECT_EQ(notes("harbor"),
            "# snd Q3 quote\n- you owe: send Q3 quote\n- send Q3 quote, then send Q3 quote again\n"
            "- resnd Q3 quotes\n\n");
  EXPECT_TRUE(ResolutionLedger(workspace_).isHidden("harbor", "send Q3 quote", "2026-06-26"));
}

TEST_F(Maintenance, EditMatchesNotesOnlyAsWholeWords) {
  struct Case {
    std::string from, to, line, expected;
  };
  // A letter or digit next to the match makes it part of a longer word, and this includes letters
  // outside ASCII: "payé" is not "pay", although the next byte is no ASCII letter. Spaces, commas,
  // full stops and brackets end a word.
  const std::vector<Case> cases = {
      {"call Ann", "ring Ann", "- call Anna today", "- call Anna today"},
      {"call Ann", "ring Ann", "- call Ann, then call Ann.", "- ring Ann, then ring Ann."},
      {"pay", "settle", "- repay the pay", "- repay the settle"},
      {"pay", "settle", "- pay2 and payé", "- pay2 and payé"},
      {"café", "bar", "- (café)", "- (bar)"},
  };
  for (const auto& c : cases) {
    makeSpace("s", "S");
    // Replaces the commitments instead of adding to them, because the same space serves every case
    // and the previous one left its reworded record there. The notes have no final line feed, and
    // the comparison also checks that none is added.
    store_.replaceCommitments("s", {commitment(c.from)});
    writeNotes("s", c.line);
    SpaceMaintenance::editCommitment("s", c.from, c.to, workspace_, store_);
    EXPECT_EQ(notes("s"), c.expected) << c.line;
  }
}

TEST_F(Maintenance, EditWithNothingToChangeWritesNothing) {
  makeSpace("harbor", "Harbor");
  // The blank commitment is there for the {"  ", "x"} case: without it, that edit would change
  // nothing simply because nothing matched.
  store_.addCommitments("harbor", {commitment("pay rent"), commitment("  ")});
  writeNotes("harbor", "- pay rent\n");
  const auto before = listing();
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"pay rent", "pay rent"},
                                                        {"pay rent", ""},
                                                        {"pay rent", " \n"},
                                                        {"  ", "x"},
                                                        {"absent", "x"}}) {
    const auto report = SpaceMaintenance::editCommitment("harbor", from, to, workspace_, store_);
    EXPECT_EQ(report, SpaceMaintenance::EditReport("harbor")) << from << " → " << to;
  }
  EXPECT_EQ(listing(), before);
  EXPECT_THROW(SpaceMaintenance::editCommitment("..", "a", "b", workspace_, store_), Error);
}

// The back-ends a store-level race or kill runs against; each process opens its own.
enum class Backend { files, sqlite };
// Each process must open its own store, since an SQLite connection must not be carried across a
// fork. The tests therefore open one for seeding as a temporary, which is closed before the child
// starts.
std::unique_ptr<MemoryStore> openStore(Backend backend, const Workspace& workspace) {
  if (backend == Backend::sqlite) return std::make_unique<SQLiteMemoryStore>(workspace);
  return std::make_unique<FileMemoryStore>(workspace);
}
const char* name(Backend backend) { return backend == Backend::sqlite ? "sqlite" : "files"; }

TEST(MaintenanceRaces, RewordingKeepsCommitmentsAnotherProcessAdds) {
  const int kAdds = test::soakRounds(150), kEdits = test::soakRounds(60);
  for (const Backend backend : {Backend::files, Backend::sqlite}) {
    test::TempDir tmp;
    const Workspace workspace(tmp.path());
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    openStore(backend, workspace)->addCommitments("acme", {commitment("draft the memo")});
    // One child adds while the other rewords the same record back and forth. A rewording that read
    // the list and later wrote it back without holding a lock would drop commitments added in
    // between, and the count after the race would fall short of kAdds + 1.
    const bool held = test::holdsInChildren(2, [&](int role) {
      auto store = openStore(backend, workspace);
      for (int i = 0; role == 0 && i < kAdds; ++i) {
        store->addCommitments("acme", {commitment("added " + std::to_string(i))});
      }
      for (int i = 0; role == 1 && i < kEdits; ++i) {
        // Even rounds turn "draft" into "write" and odd rounds turn it back. With 60 edits the
        // last round is 59, so the record ends as "draft the memo", which the final check relies
        // on; the number of edits has to be even.
        const bool odd = i % 2 == 1;
        SpaceMaintenance::editCommitment("acme", odd ? "write the memo" : "draft the memo",
                                         odd ? "draft the memo" : "write the memo", workspace,
                                         *store);
      }
      return true;
    });
    ASSERT_TRUE(held) << name(backend);
    const auto left = descriptions(openStore(backend, workspace)->commitments("acme"));
    EXPECT_EQ(left.size(), static_cast<std::size_t>(kAdds + 1)) << name(backend);
    for (int i = 0; i < kAdds; ++i) {
      EXPECT_EQ(std::count(left.begin(), left.end(), "added " + std::to_string(i)), 1)
          << name(backend) << ": added " << i;
    }
    EXPECT_EQ(std::count(left.begin(), left.end(), "draft the memo"), 1) << name(backend);
  }
}

// A merge whose process dies part-way, then the next use of the workspace.
class MergeKills : public ::testing::Test {
 protected:
  static constexpr int kMoved = 24;

  // Three words no other description shares: never near-duplicates of each other.
  static std::string unique(int i) {
    // For i = 3 this gives "q3x r3y s3z". The letter after the number keeps the words of 1 and 11
    // apart as whole words.
    const std::string n = std::to_string(i);
    return "q" + n + "x r" + n + "y s" + n + "z";
  }

  static void seed(const Workspace& workspace, MemoryStore& store) {
    workspace.ensureSpace("harbor", "Harbor", "client", CloudPolicy::redacted);
    workspace.ensureSpace("harbor-old", "Harbor", "client", CloudPolicy::redacted);
    store.addCommitments("harbor", {commitment("send the Q3 quote to Ann")});
    std::vector<StoredCommitment> away = {commitment("send Q3 quote to Ann")};  // a duplicate
    for (int i = 0; i < kMoved; ++i) away.push_back(commitment(unique(i)));
    store.addCommitments("harbor-old", away);
    writeFileAtomically(workspace.spaceDir("harbor") / "MEMORY.md", "# Harbor\n- kept line\n");
    // "- kept line" stands in both files and must end up once in the survivor. After a kill the
    // notes step may run a second time, and the same comparison then keeps the two carried lines
    // from being added twice.
    writeFileAtomically(workspace.spaceDir("harbor-old") / "MEMORY.md",
                        "# Old\n- kept line\n- carried one\n- carried two\n");
    PendingStore(workspace, nullptr).stage("harbor-old", {commitment("renew the domain")});
    SignalsStore(workspace).save({"harbor-old", {"oldharbor.com"}, {}, {}, {}, 1.0});
    RejectionLedger(workspace).reject("harbor-old", "pay the invoice", "2026-06-24T10:00:00Z");
    DayJournal(workspace).append(run("2026-06-25T09:00:00Z", "harbor-old"), "2026-06-25");
  }

  // What the workspace holds of the two spaces, to compare with an uninterrupted merge.
  static std::string outcome(const Workspace& workspace, MemoryStore& store) {
    // Holds only what must be equal between two separate workspaces. Time stamps are left out, and
    // archives are counted rather than named, so that results can be compared as plain strings.
    std::string out;
    for (const auto& d : descriptions(store.commitments("harbor"))) out += "commitment " + d + "\n";
    out += "left behind " + std::to_string(store.commitments("harbor-old").size()) + "\n";
    out += "notes\n" + readFile(workspace.spaceDir("harbor") / "MEMORY.md").value_or("") + "\n";
    for (const auto& d : descriptions(PendingStore(workspace, nullptr).list("harbor")))
      out += "staged " + d + "\n";
    const auto signals = SignalsStore(workspace).load("harbor");
    out += "domains " + (signals ? text::join(signals->domains, ",") : "") + "\n";
    for (const auto& d : RejectionLedger(workspace).rejectedDescriptions("harbor"))
      out += "rejected " + d + "\n";
    for (const auto& o : DayJournal(workspace).day("2026-06-25"))
      out += "run " + o.space.value_or("-") + "\n";
    out += "old folder " + std::string(fs::exists(workspace.spaceDir("harbor-old")) ? "yes" : "no");
    int archives = 0;
    std::error_code ec;
    // Uses the error code form because the merged folder does not exist before the first archive;
    // the loop then ends at once and the count stays 0.
    for (fs::directory_iterator it(workspace.agentDir() / "merged", ec), end; !ec && it != end;
         it.increment(ec)) {
      // Counts only archives of harbor-old. When another merge finishes the interrupted one, it
      // also archives "spare", which must not make the result differ from the expected text.
      archives += it->path().filename().string().starts_with("harbor-old-");
    }
    out += ", archives " + std::to_string(archives);
    out += ", marker " +
           std::string(fs::exists(SpaceMaintenance::mergeMarkerPath(workspace)) ? "yes" : "no");
    return out;
  }

  static std::string uninterrupted(Backend backend) {
    test::TempDir tmp;
    const Workspace workspace(tmp.path());
    auto store = openStore(backend, workspace);
    seed(workspace, *store);
    SpaceMaintenance::merge("harbor", "harbor-old", workspace, *store);
    return outcome(workspace, *store);
  }

  // The next use after the kill: the launch-time finish, or another merge.
  static std::string afterKill(Backend backend, const Workspace& workspace, bool byAnotherMerge) {
    auto store = openStore(backend, workspace);
    if (byAnotherMerge) {
      // The spare space holds no records, so merging it adds nothing to the outcome. Any
      // difference from the uninterrupted merge then comes from how the pending one was finished.
      workspace.ensureSpace("spare", "Spare", "client", CloudPolicy::redacted);
      SpaceMaintenance::merge("harbor", "spare", workspace, *store);
    } else {
      SpaceMaintenance::finishInterruptedMerge(workspace, *store);
    }
    return outcome(workspace, *store);
  }
};

TEST_F(MergeKills, AMergeKilledAtAnyStepIsFinishedByTheNextUse) {
  // not soaked: the same kill at each step every round; the random-moment test below soaks.
  const std::vector<std::string> steps = {"marked",  "commitments", "notes",   "staged",  "signals",
                                          "ledgers", "journal",     "emptied", "archived"};
  for (const Backend backend : {Backend::files, Backend::sqlite}) {
    const std::string expected = uninterrupted(backend);
    // Checks the yardstick itself. Without this, a merge that did nothing could agree with a
    // finish that did nothing, and every step would pass.
    ASSERT_NE(expected.find("old folder no, archives 1, marker no"), std::string::npos) << expected;
    for (const auto& step : steps) {
      for (const bool byAnotherMerge : {false, true}) {
        test::TempDir tmp;
        const Workspace workspace(tmp.path());
        seed(workspace, *openStore(backend, workspace));
        test::Children child(1, [&](int) {
          // The hook is set inside the child, so the copy in the parent stays empty and the
          // finishing merge below runs through the same steps without being stopped.
          SpaceMaintenance::setMergeStepHook([&](std::string_view at) {
            // SIGKILL cannot be caught, so no destructor or handler runs and the files stay as the
            // last completed step left them.
            if (at == step) ::raise(SIGKILL);
          });
          auto store = openStore(backend, workspace);
          SpaceMaintenance::merge("harbor", "harbor-old", workspace, *store);
          return true;
        });
        // An exit code of -1 marks a child ended by a signal. A step name that the merge no longer
        // reports would let the child finish normally and fail here, instead of passing without
        // testing anything.
        ASSERT_EQ(child.exitCodes(), std::vector<int>{-1}) << step << ": the child was not killed";
        EXPECT_EQ(afterKill(backend, workspace, byAnotherMerge), expected)
            << name(backend) << ", killed after " << step
            << (byAnotherMerge ? ", finished by another merge" : ", finished at launch");
      }
    }
  }
}

// The same, killed at random moments rather than at step boundaries (LUMO_SOAK_ROUNDS
// for many): the next use finds it merged whole or not begun.
TEST_F(MergeKills, AMergeKilledAtRandomMomentsIsFinishedByTheNextUse) {
  const int rounds = test::soakRounds(6);
  // A fixed seed repeats the same series of delays on each run. Where in the merge a delay falls
  // still depends on the speed of the machine.
  std::mt19937 random(20260705);
  for (const Backend backend : {Backend::files, Backend::sqlite}) {
    const std::string merged = uninterrupted(backend);
    for (int round = 0; round < rounds; ++round) {
      test::TempDir tmp;
      const Workspace workspace(tmp.path());
      seed(workspace, *openStore(backend, workspace));
      // Killed before anything moved, the workspace must be as it was.
      const std::string untouched = outcome(workspace, *openStore(backend, workspace));
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // The child must leave through _exit on both paths. Returning or throwing out of here
        // would run the destructors of objects copied from the parent, among them the temporary
        // folder that the parent still needs.
        try {
          auto store = openStore(backend, workspace);
          SpaceMaintenance::merge("harbor", "harbor-old", workspace, *store);
        } catch (...) {
          ::_exit(2);
        }
        ::_exit(0);
      }
      ::usleep(std::uniform_int_distribution<useconds_t>(0, 40'000)(random));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      // The child may finish before the signal arrives and exit with 0, which is as valid as being
      // killed. Only a non-zero exit, the 2 from its catch block, means that the merge itself
      // failed.
      ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the merge failed";
      const std::string after = afterKill(backend, workspace, false);
      // A kill before the marker was written leaves nothing to finish, so the workspace must equal
      // its seeded state. Once the marker exists, the finish has to produce the full result;
      // anything in between fails.
      EXPECT_TRUE(after == merged || after == untouched)
          << name(backend) << ", round " << round << ":\n"
          << after << "\nexpected:\n"
          << merged;
    }
  }
}

TEST_F(MergeKills, AMarkerThatNamesNoTwoSpacesIsSetAside) {
  test::TempDir tmp;
  const Workspace workspace(tmp.path());
  FileMemoryStore store(workspace);
  seed(workspace, store);
  const auto marker = SpaceMaintenance::mergeMarkerPath(workspace);
  // Three ways of being unusable: text that is not JSON, an object with an id that is not valid,
  // and JSON of the wrong shape. Each must count as no pending merge and also leave the marker's
  // path free, or it would stand in the way of later merges.
  for (const std::string bytes :
       {"not json", R"({"survivor": "harbor", "mergedAway": "../x"})", R"(["harbor"])"}) {
    writeFileAtomically(marker, bytes);
    EXPECT_EQ(SpaceMaintenance::finishInterruptedMerge(workspace, store), std::nullopt) << bytes;
    EXPECT_FALSE(fs::exists(marker)) << bytes;
  }
  // The 24 unique commitments and the duplicate are still in harbor-old, so no broken marker
  // started a merge.
  EXPECT_EQ(store.commitments("harbor-old").size(), static_cast<std::size_t>(kMoved + 1));
  int asides = 0;
  for (const auto& entry : fs::directory_iterator(workspace.agentDir())) {
    asides += entry.path().filename().string().starts_with("merge-pending.json.corrupt-");
  }
  // One file for each marker, although all three were set aside in quick succession: a later one
  // must not replace an earlier one.
  EXPECT_EQ(asides, 3);
}

// A byte that is not UTF-8 in the merged-away notes costs that line only: the merge
// carries the others (it carried none, and logged nothing), and a rewording still reaches
// a note beside such a line.
TEST_F(Maintenance, ABadByteInTheNotesCostsOnlyItsLine) {
  makeSpace("keep", "Keep");
  makeSpace("away", "Away");
  writeNotes("keep", "# Keep\n- \xff broken\n- you owe: draft the memo\n");
  writeNotes("away", "# Away\n- first note\n- bad \xfe byte\n- second note\n");
  store_.addCommitments("keep", {commitment("draft the memo")});
  std::string logged;
  {
    ScopedLogCapture capture([&](const std::string& line) { logged += line + "\n"; });
    // Of the three "- " lines in the source, the one with the bad byte is skipped, which gives 2.
    // The capture ends with this block, so the log text checked below comes from the merge alone.
    EXPECT_EQ(SpaceMaintenance::merge("keep", "away", workspace_, store_).memoryLinesMoved, 2);
  }
  EXPECT_NE(logged.find("not UTF-8"), std::string::npos) << logged;
  // The survivor's own broken line is still in the file byte for byte. Readers drop such a line,
  // so a merge that rewrote the notes from the lines it had read would lose it.
  EXPECT_EQ(notes("keep"),
            "# Keep\n- \xff broken\n- you owe: draft the memo\n- first note\n- second note\n");
  EXPECT_EQ(SpaceMaintenance::editCommitment("keep", "draft the memo", "write the memo", workspace_,
                                             store_)
                .memoryLinesUpdated,
            1);
}

TEST(MemoryLines, SplitsAtEveryLineFeedKeepingEmptyPieces) {
  test::TempDir tmp;
  const Workspace workspace(tmp.path());
  // A missing file gives one empty line, not an empty list.
  EXPECT_EQ(SpaceMaintenance::memoryLines(workspace, "none"), std::vector<std::string>{""});
  // The final line feed ends the last line, as every reader of the notes reads it.
  writeFileAtomically(workspace.spaceDir("s") / "MEMORY.md", "a\n\nb\n");
  EXPECT_EQ(SpaceMaintenance::memoryLines(workspace, "s"),
            (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace lumo
