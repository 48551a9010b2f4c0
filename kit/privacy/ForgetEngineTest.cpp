#include "kit/privacy/ForgetEngine.hpp"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "kit/base/Crypto.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/extraction/StagedBlockLedger.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/perception/JournalCodec.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

#include "kit/base/test/ScopedTimeZone.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

TimePoint at(const std::string& iso) { return *parseIso(iso); }

// Sets TZ for one test and puts the old value back.
using ZoneScope = test::ScopedTimeZone;

// Installs a journal codec for one test.
class CodecScope {
 public:
  explicit CodecScope(std::shared_ptr<const JournalCodec> codec)
      : old_(DayJournal::defaultCodec()) {
    DayJournal::setDefaultCodec(std::move(codec));
    DayJournal::clearDayCache();
  }
  ~CodecScope() {
    DayJournal::setDefaultCodec(old_);
    DayJournal::clearDayCache();
  }

 private:
  std::shared_ptr<const JournalCodec> old_;
};

// A draft seam that reports a fixed count and keeps what it was given.
struct CountingDrafts final : DraftPurging {
  int count = 0;
  std::vector<std::optional<std::set<std::string>>> calls;
  int purge(const std::optional<std::set<std::string>>& spaces) override {
    calls.push_back(spaces);
    return spaces && !spaces->empty() ? count : 0;
  }
};

struct RecordingEgress final : EgressSidecarPurging {
  std::vector<std::optional<std::set<std::string>>> calls;
  int windows = 0;  // purgeMadeIn calls
  int purge(const std::optional<std::set<std::string>>& spaces) override {
    calls.push_back(spaces);
    return 0;
  }
  int purgeMadeIn(const std::function<bool(TimePoint)>&) override {
    ++windows;
    return 0;
  }
};

// A store that refuses every operation.
struct BrokenStore final : MemoryStore {
  void addCommitments(const std::optional<std::string>&,
                      const std::vector<StoredCommitment>&) override {
    throw Error("store down");
  }
  std::vector<StoredCommitment> commitments(const std::string&) override {
    throw Error("store down");
  }
  std::vector<StoredCommitment> globalCommitments() override { throw Error("store down"); }
  void replaceCommitments(const std::optional<std::string>&,
                          const std::vector<StoredCommitment>&) override {
    throw Error("store down");
  }
};

// A store whose reads work and whose writes are refused.
struct ReadOnlyStore final : MemoryStore {
  std::vector<StoredCommitment> items;
  void addCommitments(const std::optional<std::string>&,
                      const std::vector<StoredCommitment>&) override {}
  std::vector<StoredCommitment> commitments(const std::string&) override { return items; }
  std::vector<StoredCommitment> globalCommitments() override { return {}; }
  void replaceCommitments(const std::optional<std::string>&,
                          const std::vector<StoredCommitment>&) override {
    throw Error("write refused");
  }
};

StoredCommitment fact(const std::string& description, std::optional<std::string> observedAt,
                      const std::string& sourceFile = "journal:2026-06-01") {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = sourceFile;
  c.observedAt = std::move(observedAt);
  return c;
}

Observation run(const std::string& start, const std::string& end, std::optional<std::string> space,
                std::optional<std::string> text = std::nullopt) {
  Observation o;
  o.at = start;
  o.until = end;
  o.space = std::move(space);
  o.app = "org.mozilla.firefox";
  o.appName = "Firefox";
  o.title = "Window of " + o.space.value_or("nobody");
  o.text = std::move(text);
  return o;
}

std::vector<std::string> descriptions(const std::vector<StoredCommitment>& items) {
  std::vector<std::string> out;
  for (const auto& c : items) out.push_back(c.description);
  return out;
}

// Every regular file under `root`, by path relative to it, with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
      files[fs::relative(it->path(), root).string()] =
          readFile(it->path()).value_or("<unreadable>");
    }
  }
  return files;
}

// Fixture ids never contain one another, so a plain search finds every mention.
bool holds(std::string_view bytes, std::string_view id) {
  return bytes.find(id) != std::string_view::npos;
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ForgetTest : public ::testing::Test {
 protected:
  ForgetTest() : zone_("UTC") {}

  ZoneScope zone_;
  test::TempDir dir_;
  Workspace ws_{dir_.path()};
  NoDraftPurge noDrafts_;
  NoEgressSidecarPurge noEgress_;

  PurgeReport forget(const ForgetScope& scope, MemoryStore& store,
                     TimePoint now = at("2026-07-02T12:00:00Z")) {
    return ForgetEngine::forget(scope, ws_, store, now, noDrafts_, noEgress_);
  }

  DayJournal dayJournal() const { return DayJournal(ws_.agentDir() / "journal"); }
  DayJournal promiseJournal() const { return DayJournal(ws_.promiseJournalDir()); }
};

// ---- the rich workspace: every place the assistant keeps something of a space ----

crypto::Bytes sidecarKey() { return crypto::Bytes(32, 0x5a); }

// Two spaces whose ids never contain one another: "tarnby" is forgotten, "halvard" stays.
void fillSpace(const Workspace& ws, MemoryStore& store, const std::string& id,
               const std::string& day) {
  ws.ensureSpace(id, Workspace::prettify(id), "client", CloudPolicy::redacted);
  store.addCommitments(id, {fact("send the " + id + " contract", day + "T09:10:00Z")});
  PendingStore(ws, nullptr).stage(id, {fact("review the " + id + " draft", day + "T09:20:00Z")});
  ws.appendSpaceMemory(id, {"- you owe: send the " + id + " contract ⟨confirmed⟩"});
  DayJournal(ws.agentDir() / "journal")
      .append(run(day + "T09:00:00Z", day + "T09:05:00Z", id, "notes on " + id), day);
  DayJournal(ws.promiseJournalDir())
      .append(run(day + "T09:10:00Z", day + "T09:15:00Z", id, "send the " + id + " contract"), day);
  RejectionLedger(ws).reject(id, "lunch with " + id, day + "T10:00:00Z");
  ResolutionLedger(ws).resolve(id, "invoice " + id, CommitmentResolution::Status::done,
                               std::nullopt, day + "T10:00:00Z");
  PolicyLedger(ws).never(id, "newsletters from " + id, day + "T10:00:00Z");
  SnoozeLedger(ws).snooze(id, "call " + id, day);
  ResolveTrace trace;
  trace.at = day + "T09:00:00Z";
  trace.app = "org.mozilla.firefox";
  trace.title = "Window of " + id;
  trace.scores = {{id, 0.9, {}}};
  trace.outcome = "switch";
  trace.chosen = id;
  TraceLog(ws).append(trace);
  UsageLedger(ws).recordEvent("brief_open", id, "opened", std::nullopt, std::nullopt,
                              at(day + "T09:30:00Z"));
  StagedBlockLedger(ws).record("a block about " + id, day, Workspace::prettify(id), id, 1,
                               day + "T09:40:00Z");
  // A watched file filed into the space (one state file for the folder, both spaces in it).
  const SyncStateStore syncStates(ws);
  SyncState synced = syncStates.load(ws.root() / "watched");
  synced.files[*SyncStateStore::keyFor("/watched/" + id + ".md")] = {12, 1.5, std::nullopt, id,
                                                                     day + "T09:45:00Z"};
  syncStates.save(synced, ws.root() / "watched");
  EgressLedger(ws, sidecarKey())
      .record({id, "redacted", "anthropic", true, {}, "payload of " + id}, at(day + "T09:50:00Z"));
  // A call note (sealed on disk: its name is what says whose it is).
  writeFileAtomically(ws.agentDir() / "calls" / (day + "T09-55-00Z-" + id + ".json"),
                      "c2VhbGVkIGNhbGwgbm90ZQ==\n");
}

void buildRichWorkspace(const Workspace& ws) {
  ws.scaffold("tester");
  {
    FileMemoryStore files(ws);
    fillSpace(ws, files, "halvard", "2026-07-01");
    fillSpace(ws, files, "tarnby", "2026-07-01");
    files.addCommitments(std::nullopt, {fact("renew the passport", "2026-07-01T08:00:00Z")});
  }
  PendingStore(ws, nullptr).stage(std::nullopt, {fact("book the dentist", "2026-07-01T08:00:00Z")});
  writeFileAtomically(ws.agentDir() / "proposals-dismissed.json",
                      "[\n  \"halvard\",\n  \"tarnby\"\n]");
  // A trace line where the space was only a candidate.
  ResolveTrace candidate;
  candidate.at = "2026-07-01T11:00:00Z";
  candidate.app = "org.mozilla.firefox";
  candidate.scores = {{"halvard", 0.8, {}}, {"tarnby", 0.4, {}}};
  candidate.outcome = "switch";
  candidate.chosen = "halvard";
  TraceLog(ws).append(candidate);
  // Lines that no longer decode: plain text can still name the space.
  appendLine(ws.agentDir() / "journal" / "2026-07-01.jsonl", "{\"space\":\"tarnby\",\"torn");
  appendLine(ws.agentDir() / "journal" / "2026-07-01.jsonl", "{\"space\":\"halvard\",\"torn");
  writeFileAtomically(ws.agentDir() / "policy-ledger.json.corrupt-20260101T000000Z",
                      "[{\"space\":\"tarnby\",\"pattern\":");
  writeFileAtomically(ws.agentDir() / "snoozed.json.corrupt-20260101T000000Z",
                      "[{\"key\":\"halvard|call\",");
  BrainBackup::run(ws, "2026-07-01");
}

// The live store moves to SQLite after the first snapshot; the second snapshot is taken
// on SQLite, and the live database stays open (its -wal in place) during the forget.
std::shared_ptr<SQLiteMemoryStore> moveToSQLite(const Workspace& ws) {
  StoreConfig::save({StoreBackend::sqlite}, ws);
  auto db = std::make_shared<SQLiteMemoryStore>(ws);
  db->addCommitments("tarnby", {fact("send the tarnby contract", "2026-07-01T09:10:00Z")});
  db->addCommitments("halvard", {fact("send the halvard contract", "2026-07-01T09:10:00Z")});
  BrainBackup::run(ws, "2026-07-02");
  return db;
}

TEST_F(ForgetTest, SpaceLeavesNoByteOfItAnywhereButTheEgressChain) {
  buildRichWorkspace(ws_);
  auto db = moveToSQLite(ws_);
  ASSERT_TRUE(fs::exists(ws_.agentDir() / "brain.db-wal"));
  ASSERT_TRUE(fs::exists(dir_.path() / "backups/2026-07-02/agent/brain.db"));
  const auto before = tree(dir_.path());

  EgressLedger egress(ws_, sidecarKey());
  CountingDrafts drafts;
  drafts.count = 2;
  const auto report = ForgetEngine::forget(ForgetSpace{"tarnby"}, ws_, *db,
                                           at("2026-07-02T12:00:00Z"), drafts, egress);
  db->checkpoint();
  const auto after = tree(dir_.path());

  // Store (1) + staged (1) + MEMORY.md line (1); a day observation and a promise.
  EXPECT_EQ(report.facts, 3);
  EXPECT_EQ(report.journals, 2);
  EXPECT_EQ(report.drafts, 2);
  EXPECT_EQ(report.egressSidecars, 1);
  EXPECT_EQ(report.spacesRemoved, 1);
  EXPECT_EQ(report.backupsPurged, 2);
  EXPECT_EQ(report.leftBehind, 0);
  EXPECT_EQ(report.render(), "Removed 2 journals, 3 facts, 2 drafts · scrubbed 2 backups");

  // Exactly the files that named the space changed or went; the chain and everything of
  // the other space stayed byte for byte.
  const auto isChain = [](const std::string& p) { return endsWith(p, "egress-ledger.jsonl"); };
  const auto isDatabase = [](const std::string& p) {
    return p.find("brain.db") != std::string::npos;
  };
  for (const auto& [path, bytes] : before) {
    const auto now = after.find(path);
    const bool named = holds(bytes, "tarnby") || path.find("tarnby") != std::string::npos;
    if (isDatabase(path)) continue;
    if (isChain(path) || !named) {
      if (endsWith(path, ".enc")) continue;  // sealed: checked through the ledger below
      ASSERT_NE(now, after.end()) << "vanished: " << path;
      EXPECT_EQ(now->second, bytes) << "changed: " << path;
    } else {
      EXPECT_TRUE(now == after.end() || now->second != bytes) << "untouched: " << path;
    }
  }
  for (const auto& [path, bytes] : after) {
    if (!before.count(path)) {
      // Locks, tombstones, and the room a forget keeps for its record on a full disk.
      EXPECT_TRUE(endsWith(path, ".lock") || endsWith(path, ".tombstone") ||
                  path == "agent/forget-pending.json.room")
          << "appeared: " << path;
    }
    EXPECT_EQ(path.find("tarnby"), std::string::npos) << path;
    if (!isChain(path)) {
      EXPECT_FALSE(holds(bytes, "tarnby")) << "still names it: " << path;
    }
  }
  EXPECT_FALSE(fs::exists(ws_.spaceDir("tarnby")));
  EXPECT_TRUE(fs::exists(dir_.path() / "backups/2026-07-01/spaces/halvard/MEMORY.md"));
  EXPECT_EQ(descriptions(db->commitments("halvard")),
            std::vector<std::string>{"send the halvard contract"});

  // Only the forgotten space's payload became a tombstone; the chain still verifies.
  int tombstones = 0;
  for (const auto& entry : egress.entries()) {
    const auto payload = egress.payload(entry.hash);
    if (entry.space == "tarnby") {
      EXPECT_TRUE(std::holds_alternative<SidecarPurged>(payload));
      ++tombstones;
    } else {
      ASSERT_TRUE(std::holds_alternative<SidecarPresent>(payload));
    }
  }
  EXPECT_EQ(tombstones, 1);
  EXPECT_TRUE(egress.verifyChain());
}

TEST_F(ForgetTest, SpaceKeepsALongerIdThatBeginsWithIt) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  fillSpace(ws_, store, "acme", "2026-07-01");
  fillSpace(ws_, store, "acme-old", "2026-07-01");
  appendLine(ws_.agentDir() / "journal" / "2026-07-01.jsonl", "{\"space\":\"acme-old\",\"torn");
  writeFileAtomically(ws_.agentDir() / "proposals-dismissed.json", "[\"acme\", \"acme-old\"]");

  forget(ForgetSpace{"acme"}, store);

  EXPECT_FALSE(fs::exists(ws_.spaceDir("acme")));
  EXPECT_EQ(descriptions(store.commitments("acme-old")),
            std::vector<std::string>{"send the acme-old contract"});
  EXPECT_EQ(PendingStore(ws_, nullptr).list("acme-old").size(), 1u);
  ASSERT_EQ(dayJournal().day("2026-07-01").size(), 1u);
  EXPECT_EQ(dayJournal().day("2026-07-01")[0].space, "acme-old");
  EXPECT_NE(readFile(dayJournal().url("2026-07-01"))->find("\"acme-old\",\"torn"),
            std::string::npos);
  EXPECT_EQ(promiseJournal().day("2026-07-01").size(), 1u);
  EXPECT_EQ(RejectionLedger(ws_).rejectedDescriptions("acme-old").size(), 1u);
  EXPECT_EQ(ResolutionLedger(ws_).all().size(), 1u);
  EXPECT_EQ(PolicyLedger(ws_).rules("acme-old").size(), 1u);
  EXPECT_EQ(SnoozeLedger(ws_).all().size(), 1u);
  EXPECT_EQ(TraceLog(ws_).tail(10).size(), 1u);
  ASSERT_EQ(UsageLedger(ws_).all().size(), 1u);
  EXPECT_EQ(UsageLedger(ws_).all()[0].space, "acme-old");
  ASSERT_EQ(StagedBlockLedger(ws_).entries("2026-07-01").size(), 1u);
  EXPECT_EQ(StagedBlockLedger(ws_).entries("2026-07-01")[0].spaceID, "acme-old");
  EXPECT_EQ(*readFile(ws_.agentDir() / "proposals-dismissed.json"), "[\n  \"acme-old\"\n]");
}

TEST_F(ForgetTest, SpaceTakesItsMergeArchivesAndThoseOfSpacesMergedIntoIt) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  for (const std::string id : {"harbor", "pier", "quay", "acme", "acme-co"}) {
    fillSpace(ws_, store, id, "2026-07-01");
    ws_.appendSpaceMemory(id, {"prose about " + id + " nothing carries"});
  }
  // quay → pier → harbor, and an unrelated merge whose id begins with another's.
  SpaceMaintenance::merge("pier", "quay", ws_, store);
  SpaceMaintenance::merge("harbor", "pier", ws_, store);
  SpaceMaintenance::merge("acme", "acme-co", ws_, store);
  // An archive from before archives named their survivor: found by its own id.
  writeFileAtomically(ws_.agentDir() / "merged/harbor-20250101T000000Z-2/MEMORY.md",
                      "- an older harbor note");
  ASSERT_EQ(SpaceMaintenance::mergeArchives(ws_, "harbor").size(), 3u);
  ASSERT_EQ(SpaceMaintenance::mergeArchives(ws_, "acme").size(), 1u);

  forget(ForgetSpace{"harbor"}, store);

  for (const auto& [path, bytes] : tree(ws_.agentDir() / "merged")) {
    for (const std::string id : {"harbor", "pier", "quay"}) {
      EXPECT_EQ(path.find(id), std::string::npos) << path;
      EXPECT_FALSE(holds(bytes, "prose about " + id)) << path;
    }
  }
  EXPECT_TRUE(SpaceMaintenance::mergeArchives(ws_, "harbor").empty());
  const auto acme = SpaceMaintenance::mergeArchives(ws_, "acme");
  ASSERT_EQ(acme.size(), 1u);
  EXPECT_TRUE(holds(readFile(acme[0] / "MEMORY.md").value_or(""), "prose about acme-co"));

  // Forgetting the space merged away takes its own archive as well.
  forget(ForgetSpace{"acme-co"}, store);
  EXPECT_TRUE(SpaceMaintenance::mergeArchives(ws_, "acme").empty());
}

TEST_F(ForgetTest, SealedJournalsKeepNoRunOfTheSpace) {
  const auto key = crypto::Bytes(32, 0x11);
  CodecScope sealed(std::make_shared<EncryptedJournalCodec>(key));
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  fillSpace(ws_, store, "halvard", "2026-07-01");
  fillSpace(ws_, store, "tarnby", "2026-07-01");
  // A line sealed under another key: it cannot be read here and is kept as it is.
  const std::string foreign =
      EncryptedJournalCodec(crypto::Bytes(32, 0x22))
          .encode(run("2026-07-01T10:00:00Z", "2026-07-01T10:01:00Z", "tarnby").toJournalJson());
  appendLine(dayJournal().url("2026-07-01"), foreign);
  BrainBackup::run(ws_, "2026-07-01");

  const auto report = forget(ForgetSpace{"tarnby"}, store);

  EXPECT_EQ(report.journals, 2);
  EXPECT_EQ(report.backupsPurged, 1);
  const DayJournal snapshotJournal(dir_.path() / "backups/2026-07-01/agent/journal");
  for (const auto& journal : {dayJournal(), promiseJournal(), snapshotJournal}) {
    for (const auto& day : journal.days()) {
      for (const auto& o : journal.day(day)) EXPECT_NE(o.space, "tarnby") << journal.dir();
    }
  }
  EXPECT_EQ(dayJournal().day("2026-07-01").size(), 1u);
  EXPECT_NE(readFile(dayJournal().url("2026-07-01"))->find(foreign), std::string::npos);
}

// Run where the journal key is not in (a tool, the command line), a forget cannot open the
// sealed runs it must erase: it counts them as not erased, stays pending and is finished
// once a process holding the key uses the workspace.
TEST_F(ForgetTest, WithoutTheJournalKeySealedRunsAreNotErasedAndTheForgetWaits) {
  const auto key = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 0x11));
  {
    CodecScope sealed(key);
    buildRichWorkspace(ws_);
  }
  FileMemoryStore store(ws_);
  for (const ForgetScope& scope : std::vector<ForgetScope>{
           ForgetSpace{"tarnby"}, ForgetFact{"halvard", "send the halvard contract"}}) {
    const auto report = forget(scope, store);
    EXPECT_GT(report.sealedUnopened, 0) << scope.index();
    EXPECT_GE(report.leftBehind, report.sealedUnopened);
    EXPECT_NE(report.render().find("not erased"), std::string::npos) << report.render();
    EXPECT_TRUE(report.finished.empty());
  }
  EXPECT_EQ(ForgetEngine::pending(ws_),
            (std::vector<std::string>{"the space tarnby", "a fact of halvard"}));

  CodecScope sealed(key);
  RecordingEgress egress;
  const auto finished = ForgetEngine::finishInterrupted(ws_, store, noDrafts_, egress);
  EXPECT_EQ(finished.finished, (std::vector<std::string>{"the space tarnby", "a fact of halvard"}));
  EXPECT_EQ(finished.sealedUnopened, 0);
  EXPECT_GE(finished.journals, 3);  // tarnby's run and promise, halvard's promise
  EXPECT_TRUE(ForgetEngine::pending(ws_).empty());
  for (const auto& journal : {dayJournal(), promiseJournal()}) {
    for (const auto& o : journal.day("2026-07-01")) {
      EXPECT_NE(o.space, "tarnby");
      EXPECT_NE(o.text, "send the halvard contract");
    }
  }
}

// "Forget today" takes what was sent today and leaves what was sent days before, and says
// how many payloads went.
TEST_F(ForgetTest, TodayErasesTodaysPayloadsAndNoOlder) {
  ws_.scaffold("tester");
  EgressLedger egress(ws_, sidecarKey());
  egress.record({"halvard", "redacted", "anthropic", true, {}, "three days ago"},
                at("2026-06-29T09:00:00Z"));
  egress.record({"halvard", "redacted", "anthropic", true, {}, "today"},
                at("2026-07-02T09:00:00Z"));
  FileMemoryStore store(ws_);
  DayJournal(ws_.agentDir() / "journal")
      .append(run("2026-07-02T08:00:00Z", "2026-07-02T08:05:00Z", "halvard"), "2026-07-02");

  const auto report = ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws_, store,
                                           at("2026-07-02T12:00:00Z"), noDrafts_, egress);

  EXPECT_EQ(report.egressSidecars, 1);
  EXPECT_EQ(report.renderToday(),
            "Removed 1 run of today's journal, 0 facts, 0 drafts, 1 sent payload");
  for (const auto& entry : egress.entries()) {
    EXPECT_EQ(std::holds_alternative<SidecarPurged>(egress.payload(entry.hash)),
              entry.ts.rfind("2026-07-02", 0) == 0)
        << entry.ts;
  }
}

// A forget left marked by an earlier process is finished by the next forget, whatever it
// names; that forget's report says so, and counts only what its own scope erased.
TEST_F(ForgetTest, AnUnrelatedForgetNamesThePendingOneItFinishesAndCountsItsOwn) {
  buildRichWorkspace(ws_);
  writeJsonFile(ws_.agentDir() / "forget-pending.json",
                Json::array({"tarnby", Json{{"scope", "today"}, {"day", "2026-07-01"}}}));
  EXPECT_EQ(ForgetEngine::pending(ws_),
            (std::vector<std::string>{"the space tarnby", "2026-07-01"}));
  FileMemoryStore store(ws_);
  dayJournal().append(run("2026-07-02T09:00:00Z", "2026-07-02T09:05:00Z", "halvard"), "2026-07-02");
  RecordingEgress egress;

  const auto report = ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws_, store,
                                           at("2026-07-02T12:00:00Z"), noDrafts_, egress);

  EXPECT_EQ(report.finished, (std::vector<std::string>{"the space tarnby", "2026-07-01"}));
  EXPECT_EQ(report.spacesRemoved, 0);
  EXPECT_EQ(report.renderToday(),
            "Removed 1 run of today's journal, 0 facts, 0 drafts, 0 sent payloads"
            " · finished the interrupted forget of the space tarnby"
            " · finished the interrupted forget of 2026-07-01");
  EXPECT_FALSE(fs::exists(ws_.spaceDir("tarnby")));
  EXPECT_TRUE(dayJournal().day("2026-07-01").empty());
  EXPECT_TRUE(ForgetEngine::pending(ws_).empty());
}

// ---- the record of unfinished forgets ----

// Pending for want of the journal key: the record names the fact by salted hashes only,
// no snapshot takes it, and once finished nothing of the fact is left anywhere.
TEST_F(ForgetTest, TheRecordOfAPendingFactHoldsNoWordsAndNoSnapshotKeepsIt) {
  const auto key = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 0x11));
  {
    CodecScope sealed(key);
    buildRichWorkspace(ws_);
  }
  FileMemoryStore store(ws_);
  RecordingEgress egress;
  const std::string words = "send the halvard contract";
  ForgetEngine::forget(ForgetFact{"halvard", words}, ws_, store, at("2026-07-02T12:00:00Z"),
                       noDrafts_, egress);
  ASSERT_EQ(ForgetEngine::pending(ws_), std::vector<std::string>{"a fact of halvard"});
  const auto marker = *readFile(ws_.agentDir() / "forget-pending.json");
  EXPECT_EQ(marker.find("halvard contract"), std::string::npos) << marker;
  EXPECT_EQ(marker.find("send the"), std::string::npos) << marker;
  BrainBackup::run(ws_, "2026-07-03");
  for (const auto& [path, bytes] : tree(ws_.root() / "backups")) {
    EXPECT_EQ(path.find("forget-pending"), std::string::npos) << path;
  }

  CodecScope sealed(key);
  const auto done = ForgetEngine::finishInterrupted(ws_, store, noDrafts_, egress);
  EXPECT_EQ(done.finished, std::vector<std::string>{"a fact of halvard"});
  EXPECT_TRUE(ForgetEngine::pending(ws_).empty());
  for (const auto& [path, bytes] : tree(ws_.root())) {
    EXPECT_EQ(bytes.find(words), std::string::npos) << path;
  }
  for (const auto& journal : {dayJournal(), promiseJournal()}) {
    for (const auto& o : journal.day("2026-07-01")) EXPECT_NE(o.text, words);
  }
  EXPECT_EQ(descriptions(store.commitments("halvard")), std::vector<std::string>{});
}

// Damaged records of each shape: what still reads is finished, what does not is set aside
// beside it (never dropped silently, never overwritten) and named among the pending forgets;
// entries of another version or kind are kept as they are.
TEST_F(ForgetTest, ADamagedRecordIsSetAsideNamedAndWhatReadsIsFinished) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::vector<std::string> finished;  // by the next forget
    std::optional<std::string> keptEntry;
    bool setAside;
  };
  const std::string today = R"({"scope":"today","day":"2026-07-01"})";
  const std::vector<Case> cases = {
      {"cut",
       [&](const fs::path& m) { writeFileAtomically(m, "[" + today + R"(,{"scope":"fa)"); },
       {"2026-07-01"},
       std::nullopt,
       true},
      {"empty", [](const fs::path& m) { writeFileAtomically(m, ""); }, {}, std::nullopt, true},
      {"garbage",
       [](const fs::path& m) { writeFileAtomically(m, "\x89PNG\r\n"); },
       {},
       std::nullopt,
       true},
      {"folder",
       [](const fs::path& m) { fs::create_directories(m / "inside"); },
       {},
       std::nullopt,
       true},
      {"object", [&](const fs::path& m) { writeFileAtomically(m, today); }, {}, std::nullopt, true},
      {"extra field",
       [](const fs::path& m) {
         writeFileAtomically(m, R"([{"scope":"today","day":"2026-07-01","by":"a later version"}])");
       },
       {"2026-07-01"},
       std::nullopt,
       false},
      {"unknown kind",
       [](const fs::path& m) { writeFileAtomically(m, R"([{"scope":"week","week":"2026-W27"}])"); },
       {},
       R"({"scope":"week","week":"2026-W27"})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const Workspace ws(dir.path());
    ws.scaffold("tester");
    ws.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
    DayJournal(ws.agentDir() / "journal")
        .append(run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "halvard"), "2026-07-01");
    const fs::path marker = ws.agentDir() / "forget-pending.json";
    c.make(marker);
    if (c.setAside) {
      EXPECT_NE(ForgetEngine::pending(ws), std::vector<std::string>{});
    }
    FileMemoryStore store(ws);
    RecordingEgress egress;
    const auto report = ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws, store,
                                             at("2026-07-02T12:00:00Z"), noDrafts_, egress);
    EXPECT_EQ(report.finished, c.finished);
    EXPECT_EQ(DayJournal(ws.agentDir() / "journal").day("2026-07-01").empty(), !c.finished.empty());
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(ws.agentDir())) {
      if (entry.path().filename().string().rfind("forget-pending.json.corrupt-", 0) == 0)
        copies.push_back(entry.path());
    }
    EXPECT_EQ(copies.size(), c.setAside ? 1u : 0u);
    if (c.keptEntry) {
      EXPECT_EQ(parseJson(*readFile(marker)), parseJson("[" + *c.keptEntry + "]"));
    } else {
      EXPECT_FALSE(fs::exists(marker));
    }
    const auto pending = ForgetEngine::pending(ws);
    if (c.setAside) {
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_NE(pending[0].find("forget-pending.json.corrupt-"), std::string::npos) << pending[0];
    }
    // A second forget claims nothing again.
    EXPECT_TRUE(ForgetEngine::forget(ForgetToday{"2026-07-03"}, ws, store,
                                     at("2026-07-03T12:00:00Z"), noDrafts_, egress)
                    .finished.empty());
  }
}

// A caller without the egress ledger (the inspector, a call's forget set) cannot purge sent
// payloads: it leaves every other forget marked for one that can, which finishes it whole.
TEST_F(ForgetTest, OnlyAFinisherWithTheRealSeamsFinishesAForget) {
  ws_.scaffold("tester");
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  EgressLedger egress(ws_, sidecarKey());
  egress.record({"halvard", "redacted", "anthropic", true, {}, "sent on the first"},
                at("2026-07-01T09:00:00Z"));
  dayJournal().append(run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "halvard"), "2026-07-01");
  writeJsonFile(ws_.agentDir() / "forget-pending.json",
                Json::array({Json{{"scope", "today"}, {"day", "2026-07-01"}}}));
  FileMemoryStore store(ws_);

  const auto inspector = forget(ForgetFact{"halvard", "call Bob"}, store);
  EXPECT_TRUE(inspector.finished.empty());
  EXPECT_EQ(ForgetEngine::pending(ws_), std::vector<std::string>{"2026-07-01"});
  EXPECT_TRUE(std::holds_alternative<SidecarPresent>(egress.payload(egress.entries()[0].hash)));

  const auto done = ForgetEngine::finishInterrupted(ws_, store, noDrafts_, egress);
  EXPECT_EQ(done.finished, std::vector<std::string>{"2026-07-01"});
  EXPECT_EQ(done.egressSidecars, 1);
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(egress.payload(egress.entries()[0].hash)));
  EXPECT_TRUE(dayJournal().day("2026-07-01").empty());
  EXPECT_TRUE(ForgetEngine::pending(ws_).empty());
}

// Two finishers at once (the key's arrival beside the person's own Forget today): one of
// them finishes the pending forget and says so; the other neither runs nor claims it.
TEST(ForgetFinishers, TwoAtOnceClaimAForgetOnce) {
  const test::ScopedTimeZone zone("UTC");
  const int rounds = test::soakRounds(8);
  for (int round = 0; round < rounds; ++round) {
    test::TempDir dir;
    const Workspace ws(dir.path());
    buildRichWorkspace(ws);
    writeJsonFile(
        ws.agentDir() / "forget-pending.json",
        Json::array({Json{{"scope", "range"}, {"from", "2026-07-01"}, {"to", "2026-07-01"}}}));
    std::vector<std::string> claims[2];
    std::int64_t todayRuns = -1;
    std::thread keyArrival([&] {
      FileMemoryStore store(ws);
      RecordingEgress egress;
      NoDraftPurge drafts;
      claims[0] = ForgetEngine::finishInterrupted(ws, store, drafts, egress).finished;
    });
    std::thread person([&] {
      FileMemoryStore store(ws);
      RecordingEgress egress;
      NoDraftPurge drafts;
      const auto report = ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws, store,
                                               at("2026-07-02T12:00:00Z"), drafts, egress);
      claims[1] = report.finished;
      todayRuns = report.dayJournalRuns;
    });
    keyArrival.join();
    person.join();
    EXPECT_EQ(claims[0].size() + claims[1].size(), 1u) << "round " << round;
    // Today's report counts today's runs, never those of the range it finished first.
    EXPECT_EQ(todayRuns, 0) << "round " << round;
    EXPECT_TRUE(ForgetEngine::pending(ws).empty());
    EXPECT_TRUE(DayJournal(ws.agentDir() / "journal").day("2026-07-01").empty());
  }
}

// ---- refusals and the report's text ----

TEST_F(ForgetTest, RefusesUnsafeIdsAndMalformedDaysBeforeTouchingAnything) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  fillSpace(ws_, store, "halvard", "2026-07-01");
  const auto before = tree(dir_.path());
  const std::vector<ForgetScope> refused = {
      ForgetSpace{""},
      ForgetSpace{"."},
      ForgetSpace{".."},
      ForgetSpace{"a/b"},
      ForgetSpace{std::string("hal\0vard", 8)},
      ForgetFact{"", "send the halvard contract"},
      ForgetFact{"..", "x"},
      ForgetToday{""},
      ForgetToday{"../x"},
      ForgetToday{"2026-7-5"},
      ForgetRange{"2026-07-01", "2026-07-32"},
      ForgetRange{"", "2026-07-01"},
  };
  for (std::size_t i = 0; i < refused.size(); ++i) {
    try {
      forget(refused[i], store);
      ADD_FAILURE() << "not refused: case " << i;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("forget refused: ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(tree(dir_.path()), before);
}

TEST(PurgeReportRender, CountsAndOptionalParts) {
  struct Case {
    PurgeReport report;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, "Removed 0 journals, 0 facts, 0 drafts"},
      {{1, 1, 1, 4, 1, 0, 0}, "Removed 1 journals, 1 facts, 1 drafts"},
      {{2, 3, 0, 0, 1, 1, 0}, "Removed 2 journals, 3 facts, 0 drafts · scrubbed 1 backup"},
      {{0, 0, 0, 0, 1, 2, 0}, "Removed 0 journals, 0 facts, 0 drafts · scrubbed 2 backups"},
      {{5, 0, 0, 0, 0, 0, 1}, "Removed 5 journals, 0 facts, 0 drafts · 1 not erased (see log)"},
      {{0, 0, 0, 0, 1, 3, 2},
       "Removed 0 journals, 0 facts, 0 drafts · scrubbed 3 backups · 2 not erased (see log)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.report.render(), c.text);

  // After forgetting today the toast counts the runs of today's journal, not "journals".
  PurgeReport today;
  today.journals = 130;  // both journals
  today.dayJournalRuns = 128;
  today.facts = 2;
  EXPECT_EQ(today.renderToday(),
            "Removed 128 runs of today's journal, 2 facts, 0 drafts, 0 sent payloads");
  today.dayJournalRuns = 1;
  today.backupsPurged = 1;
  today.leftBehind = 2;
  today.egressSidecars = 1;
  EXPECT_EQ(today.renderToday(),
            "Removed 1 run of today's journal, 2 facts, 0 drafts, 1 sent payload · scrubbed 1 "
            "backup · 2 not erased (see log)");
}

// ---- fact scope ----

TEST_F(ForgetTest, FactTakesOnlyThatExactDescription) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  store.addCommitments("halvard", {fact("call Bob", "2026-07-01T09:00:00Z"),
                                   fact("Call Bob", "2026-07-01T09:00:00Z"),
                                   fact("call Bob's lawyer", "2026-07-01T09:00:00Z")});
  PendingStore(ws_, nullptr).stage("halvard", {fact("call Bob", std::nullopt)});
  ws_.appendSpaceMemory("halvard", {"- you owe: call Bob ⟨confirmed⟩", "note: call Bob"});
  promiseJournal().append(
      run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "halvard", "call Bob"), "2026-07-01");
  promiseJournal().append(
      run("2026-07-01T09:02:00Z", "2026-07-01T09:03:00Z", "halvard", "call Bob later"),
      "2026-07-01");
  dayJournal().append(run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "halvard", "call Bob"),
                      "2026-07-01");
  writeFileAtomically(ws_.spaceDir("halvard") / "pending.json.corrupt-20260101T000000Z",
                      "[{\"description\":\"call Bob\"");
  CountingDrafts drafts;
  drafts.count = 1;

  const auto report = ForgetEngine::forget(ForgetFact{"halvard", "call Bob"}, ws_, store,
                                           at("2026-07-02T12:00:00Z"), drafts, noEgress_);

  EXPECT_EQ(descriptions(store.commitments("halvard")),
            (std::vector<std::string>{"Call Bob", "call Bob's lawyer"}));
  EXPECT_TRUE(PendingStore(ws_, nullptr).list("halvard").empty());
  EXPECT_EQ(*readFile(ws_.spaceDir("halvard") / "MEMORY.md"), "note: call Bob\n");
  EXPECT_EQ(report.facts, 3);
  EXPECT_EQ(report.journals, 1);
  EXPECT_EQ(report.drafts, 1);
  EXPECT_EQ(dayJournal().day("2026-07-01").size(), 1u);
  EXPECT_EQ(promiseJournal().day("2026-07-01").size(), 1u);
  EXPECT_EQ(readFile(ws_.spaceDir("halvard") / "pending.json.corrupt-20260101T000000Z"), "[");
}

// Short wordings sit inside longer facts and the person's own notes: forgetting one takes
// its own records, lines and runs, and every other line of MEMORY.md stays byte for byte,
// in the file store and in SQLite alike.
struct WordingCase {
  std::string target;
  std::optional<std::string> due;
  std::vector<std::string> others;  // kept facts whose lines must stay
  std::vector<std::string> notes;   // the person's own MEMORY.md lines
};

const std::vector<WordingCase>& wordingCases() {
  static const std::vector<WordingCase> cases = {
      {"Call Ann",
       std::nullopt,
       {"Call Anna about the renewal", "Call Ann's lawyer on Friday", "Recall Ann's invoice",
        "call ann", "CALL ANN", "Phone Ann: Call Ann"},
       {"- Call Annabel back", "- Ring her today: Call Ann first", "Call Ann",
        "- [notes.md] Call Ann ⟨ingest⟩ later"}},
      {"Pay rent",
       "2026-08-01",
       {"Pay rent twice", "Pay rental deposit", "Re-Pay rent", "pay Rent"},
       {"- Pay rent, then call the bank", "## Pay rent"}},
      {"Envoyer le devis à Zoé",
       std::nullopt,
       {"Envoyer le devis à Zoé et Léa", "envoyer le devis à zoé", "Renvoyer le devis à Zoé"},
       {"- Envoyer le devis à Zoéline"}},
      {"给王总打电话",
       std::nullopt,
       {"给王总打电话确认合同", "明天给王总打电话"},
       {"- 给王总打电话之前先看邮件"}},
  };
  return cases;
}

enum class StoreKind { files, sqlite };

std::shared_ptr<MemoryStore> storeOf(StoreKind kind, const Workspace& ws) {
  if (kind == StoreKind::files) return std::make_shared<FileMemoryStore>(ws);
  StoreConfig::save({StoreBackend::sqlite}, ws);
  return std::make_shared<SQLiteMemoryStore>(ws);
}

// A root's own store, as its store choice says.
std::unique_ptr<MemoryStore> snapshotStoreForTest(const Workspace& root) {
  if (StoreConfig::load(root).backend == StoreBackend::sqlite)
    return std::make_unique<SQLiteMemoryStore>(root.agentDir() / "brain.db");
  return std::make_unique<FileMemoryStore>(root);
}

TEST(ForgetFactWording, TakesOnlyItsOwnRecordsAndLinesInEveryStore) {
  for (const auto kind : {StoreKind::files, StoreKind::sqlite}) {
    for (const auto& c : wordingCases()) {
      SCOPED_TRACE((kind == StoreKind::files ? "files: " : "sqlite: ") + c.target);
      test::TempDir dir;
      const Workspace ws(dir.path());
      ws.scaffold("tester");
      ws.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
      const auto store = storeOf(kind, ws);
      const PendingStore queue(ws, store);
      // Kept as a person keeps them: each writes its own MEMORY.md line.
      std::vector<StoredCommitment> all;
      auto target = fact(c.target, "2026-07-01T09:00:00Z");
      target.dueDate = c.due;
      target.source = FactSource::perception;
      all.push_back(target);
      for (const auto& other : c.others) {
        auto item = fact(other, "2026-07-01T09:00:00Z");
        item.dueDate = c.due;  // the same due date: the wording alone tells them apart
        all.push_back(item);
      }
      queue.stage("acme", all);
      queue.commit("acme", std::nullopt);
      ws.appendSpaceMemory("acme", c.notes);
      // A staged copy of the target and one of a longer fact.
      queue.stage("acme", {fact(c.target, std::nullopt), fact(c.others.front(), std::nullopt)});
      for (const auto& text : {c.target, c.others.front()}) {
        DayJournal(ws.promiseJournalDir())
            .append(run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "acme", text),
                    "2026-07-01");
      }
      const auto memory = *readFile(ws.spaceDir("acme") / "MEMORY.md");
      const std::string ownLine = PendingStore::memoryLine(target);
      ASSERT_NE(memory.find(ownLine + "\n"), std::string::npos);

      NoDraftPurge drafts;
      NoEgressSidecarPurge egress;
      const auto report = ForgetEngine::forget(ForgetFact{"acme", c.target}, ws, *store,
                                               at("2026-07-02T12:00:00Z"), drafts, egress);

      std::string expected = memory;
      expected.erase(expected.find(ownLine + "\n"), ownLine.size() + 1);
      EXPECT_EQ(*readFile(ws.spaceDir("acme") / "MEMORY.md"), expected);
      EXPECT_EQ(descriptions(store->commitments("acme")), c.others);
      EXPECT_EQ(descriptions(PendingStore(ws, nullptr).list("acme")),
                std::vector<std::string>{c.others.front()});
      const auto runs = DayJournal(ws.promiseJournalDir()).day("2026-07-01");
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].text, c.others.front());
      // Its record, its staged copy and its line: nothing else is counted.
      EXPECT_EQ(report.facts, 3);
      EXPECT_EQ(report.journals, 1);
      EXPECT_EQ(report.leftBehind, 0);
    }
  }
}

// MEMORY.md is a file the person edits: saved on Windows, by an editor that marks its
// encoding, or with a byte of another encoding pasted in. The fact's own line is found as
// every reader reads the file, and every other byte stays, live and in the snapshot: a fact
// forget and a day forget, in each store.
TEST(ForgetFactWording, ReadsNotesAsTheirReadersDoAndKeepsEveryOtherByte) {
  const test::ScopedTimeZone zone("UTC");
  const std::string target = "Send Zoé the signed lease";
  auto named = fact(target, "2026-07-02T10:30:00Z");
  named.source = FactSource::perception;
  const std::string own = PendingStore::memoryLine(named);
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  const std::string latin1 = "- caf\xE9 with Zo\xE9 about the lease";  // not UTF-8
  const std::vector<Case> cases = {
      {"crlf", "# Acme\r\n- Send Zoé the signed lease later\r\n" + own + "\r\n- call Bo\r\n",
       "# Acme\r\n- Send Zoé the signed lease later\r\n- call Bo\r\n"},
      {"crlf own line in an lf file", "- note\n" + own + "\r\n- call Bo\n", "- note\n- call Bo\n"},
      {"latin-1 byte on another line", latin1 + "\n" + own + "\n- call Bo\n",
       latin1 + "\n- call Bo\n"},
      {"latin-1 byte on a line holding its words", own + " \xE9\n" + own + "\n", own + " \xE9\n"},
      {"byte-order mark, own line first", "\xEF\xBB\xBF" + own + "\n- call Bo\n",
       "\xEF\xBB\xBF- call Bo\n"},
      {"byte-order mark inside the file", "- a\n\xEF\xBB\xBF" + own + "\n" + own + "\n",
       "- a\n\xEF\xBB\xBF" + own + "\n"},
      {"no final feed, own line last", "- note\r\n" + own, "- note\r\n"},
      {"no final feed, own line first", own + "\n- note", "- note"},
  };
  const std::vector<ForgetScope> scopes = {ForgetFact{"acme", target}, ForgetToday{"2026-07-02"}};
  for (const auto kind : {StoreKind::files, StoreKind::sqlite}) {
    for (const auto& scope : scopes) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kind == StoreKind::files ? "files, " : "sqlite, ") +
                     (scope.index() == 0 ? "today, " : "fact, ") + c.name);
        test::TempDir dir;
        const Workspace ws(dir.path());
        ws.scaffold("tester");
        ws.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
        const auto store = storeOf(kind, ws);
        store->addCommitments("acme", {named, fact("call Bo", "2026-07-01T09:00:00Z")});
        const fs::path notes = ws.spaceDir("acme") / "MEMORY.md";
        writeFileAtomically(notes, c.before);
        BrainBackup::run(ws, "2026-07-02");

        NoDraftPurge drafts;
        NoEgressSidecarPurge egress;
        const auto report =
            ForgetEngine::forget(scope, ws, *store, at("2026-07-02T12:00:00Z"), drafts, egress);

        EXPECT_EQ(*readFile(notes), c.after);
        EXPECT_EQ(*readFile(ws.root() / "backups/2026-07-02/spaces/acme/MEMORY.md"), c.after);
        EXPECT_EQ(descriptions(store->commitments("acme")), std::vector<std::string>{"call Bo"});
        EXPECT_EQ(report.facts, 2) << "its record and its one line";
        EXPECT_EQ(report.leftBehind, 0);
      }
    }
  }
}

// Every scope but the space's, in each store: what it names leaves the live workspace and
// every snapshot taken before (store rows, staged copies, the lines its kept items wrote,
// runs), while the fact learnt outside it and the person's own notes stay everywhere.
TEST(ForgetReach, EveryScopeTakesItsLinesAndReachesEverySnapshot) {
  const test::ScopedTimeZone zone("UTC");
  const TimePoint now = at("2026-07-02T11:00:00Z");
  const std::vector<ForgetScope> scopes = {
      ForgetToday{"2026-07-02"}, ForgetRange{"2026-07-02", "2026-07-03"}, ForgetLastHour{},
      ForgetFact{"acme", "Send the zebra invoice"}};
  for (const auto kind : {StoreKind::files, StoreKind::sqlite}) {
    for (const auto& scope : scopes) {
      SCOPED_TRACE(std::string(kind == StoreKind::files ? "files, scope " : "sqlite, scope ") +
                   std::to_string(scope.index()));
      const bool window = !std::holds_alternative<ForgetFact>(scope);
      test::TempDir dir;
      const Workspace ws(dir.path());
      ws.scaffold("tester");
      ws.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
      const auto store = storeOf(kind, ws);
      const PendingStore queue(ws, store);
      const DayJournal day(ws.agentDir() / "journal"), promise(ws.promiseJournalDir());
      // Yesterday: a fact kept, a run, the person's note; then that day's snapshot.
      queue.stage("acme", {fact("Send the invoice", "2026-07-01T09:00:00Z")});
      queue.commit("acme", std::nullopt);
      ws.appendSpaceMemory("acme", {"- Send the zebra invoice to whoever asks first"});
      day.append(run("2026-07-01T09:00:00Z", "2026-07-01T09:05:00Z", "acme"), "2026-07-01");
      BrainBackup::run(ws, "2026-07-01");
      // Within the last hour: the fact kept from the day card, its run, a staged copy.
      auto named = fact("Send the zebra invoice", "2026-07-02T10:30:00Z");
      named.source = FactSource::perception;
      queue.stage("acme", {named});
      queue.commit("acme", std::nullopt);
      queue.stage("acme", {named});
      auto today = run("2026-07-02T10:30:00Z", "2026-07-02T10:40:00Z", "acme");
      if (window) today.title = "zebra";
      day.append(today, "2026-07-02");
      promise.append(
          run("2026-07-02T10:30:00Z", "2026-07-02T10:31:00Z", "acme", "Send the zebra invoice"),
          "2026-07-02");
      BrainBackup::run(ws, "2026-07-02");
      const std::string zebraLine = PendingStore::memoryLine(named);
      ASSERT_NE(readFile(ws.root() / "backups/2026-07-02/spaces/acme/MEMORY.md")->find(zebraLine),
                std::string::npos);

      NoDraftPurge drafts;
      NoEgressSidecarPurge egress;
      const auto report = ForgetEngine::forget(scope, ws, *store, now, drafts, egress);

      EXPECT_EQ(report.backupsPurged, 1);
      EXPECT_EQ(report.leftBehind, 0);
      EXPECT_EQ(report.facts, 3) << "its record, its staged copy, its line";
      // Nothing of it anywhere, snapshots included (databases compacted).
      for (const auto& [path, bytes] : tree(ws.root())) {
        EXPECT_EQ(bytes.find("zebra invoice\""), std::string::npos) << path;
        if (path.find("brain.db") != std::string::npos) {
          EXPECT_EQ(bytes.find("zebra"), std::string::npos) << path;
        }
        EXPECT_EQ(bytes.find(zebraLine), std::string::npos) << path;
        if (window) {
          EXPECT_EQ(bytes.find("\"zebra\""), std::string::npos) << path;
        }
        if (path.rfind("backups/", 0) == 0) {
          EXPECT_EQ(path.find("forget-pending"), std::string::npos) << path;
        }
      }
      EXPECT_FALSE(fs::exists(ws.agentDir() / "forget-pending.json"));
      for (const fs::path& root :
           {ws.root(), ws.root() / "backups/2026-07-01", ws.root() / "backups/2026-07-02"}) {
        SCOPED_TRACE(root.string());
        const Workspace copy(root);
        const auto kept = snapshotStoreForTest(copy)->commitments("acme");
        EXPECT_EQ(descriptions(kept), std::vector<std::string>{"Send the invoice"});
        const auto memory = readFile(copy.spaceDir("acme") / "MEMORY.md").value_or("");
        EXPECT_NE(memory.find("- you owe: Send the invoice ⟨perceived·confirmed⟩\n"),
                  std::string::npos);
        EXPECT_NE(memory.find("- Send the zebra invoice to whoever asks first\n"),
                  std::string::npos);
        EXPECT_EQ(DayJournal(copy.agentDir() / "journal").day("2026-07-01").size(), 1u);
        EXPECT_EQ(DayJournal(copy.agentDir() / "journal").day("2026-07-02").size(),
                  window || root == ws.root() / "backups/2026-07-01" ? 0u : 1u);
      }
    }
  }
}

TEST(ForgetFactWording, ALineIsTheFactsOwnOnlyWhenItsWordingIsAWholeField) {
  struct Case {
    std::string line, description;
    bool own;
  };
  const std::vector<Case> cases = {
      {"- you owe: Call Ann ⟨confirmed⟩", "Call Ann", true},
      {"- they owe: Call Ann ⟨perceived·confirmed⟩", "Call Ann", true},
      {"- you owe: Call Ann (due 2026-08-01) ⟨confirmed⟩", "Call Ann", true},
      {"- Call Ann", "Call Ann", true},
      {"- [call.md] Call Ann ⟨ingest⟩", "Call Ann", true},
      {"- note that stands alone", "- note that stands alone", true},  // a notes-only fact
      {"- you owe: line one line two ⟨confirmed⟩", "line one\nline two", true},
      {"- you owe: Call Anna ⟨confirmed⟩", "Call Ann", false},
      {"- you owe: Call Ann's lawyer ⟨confirmed⟩", "Call Ann", false},
      {"- you owe: Recall Ann ⟨confirmed⟩", "call Ann", false},
      {"- you owe: call ann ⟨confirmed⟩", "Call Ann", false},
      {"- Call Annabel back", "Call Ann", false},
      {"- Ring her: Call Ann", "Call Ann", false},
      {"- you owe: Call Ann (due 2026-08-01) twice ⟨confirmed⟩", "Call Ann", false},
      {"- you owe: Call Ann  ⟨confirmed⟩", "Call Ann", false},
      {"Call Ann", "Call Ann", false},  // not a fact line
      {"- you owe:  ⟨confirmed⟩", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ForgetEngine::isLineOfFact(c.line, c.description), c.own)
        << c.line << " / " << c.description;
  }
}

// A set-aside copy is the only trace of records that never read whole: a forget erases the
// named records from it and keeps the copy with every other record byte for byte.
TEST_F(ForgetTest, SetAsideCopiesLoseOnlyWhatTheScopeNames) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  ws_.ensureSpace("globex", "Globex", "client", CloudPolicy::redacted);
  const std::string kept1 =
      R"({"description":"Call Anna about the renewal","direction":"i_owe","observedAt":"2026-07-01T09:00:00Z","sourceFile":"x"})";
  const std::string named =
      R"({"description":"Call Ann","direction":"i_owe","observedAt":"2026-07-01T09:00:00Z","sourceFile":"x"})";
  const std::string today =
      R"({"description":"seen today","direction":"i_owe","observedAt":"2026-07-02T09:00:00Z","sourceFile":"x"})";
  const std::string tornOther = R"({"description":"Call Ann's lawyer","dire)";
  const std::string tornNamed = R"({"description":"Call Ann","dire)";
  const fs::path copies = ws_.spaceDir("acme");
  const auto a = copies / "commitments.json.corrupt-20260701T100000Z";
  const auto b = copies / "pending.json.corrupt-20260701T100000Z";
  writeFileAtomically(a, "[\n  " + kept1 + ",\n  " + named + ",\n  " + today + ",\n  " + tornOther);
  writeFileAtomically(b, "[\n  " + kept1 + ",\n  " + tornNamed);
  // Another space's copy naming acme only in passing, and one that is no list at all.
  const auto other = ws_.spaceDir("globex") / "commitments.json.corrupt-20260701T100000Z";
  const std::string otherBytes = R"([{"description":"ask acme for the invoice"}, {"desc)";
  writeFileAtomically(other, otherBytes);
  const auto garbage = copies / "pending.json.corrupt-20260601T100000Z";
  writeFileAtomically(garbage, "\x01\x02 not json");

  forget(ForgetFact{"acme", "Call Ann"}, store);
  EXPECT_EQ(*readFile(a), "[\n  " + kept1 + ",\n  " + today + ",\n  " + tornOther);
  EXPECT_EQ(*readFile(b), "[\n  " + kept1);

  forget(ForgetToday{"2026-07-02"}, store);
  EXPECT_EQ(*readFile(a), "[\n  " + kept1 + ",\n  " + tornOther);
  EXPECT_EQ(*readFile(b), "[\n  " + kept1);
  EXPECT_EQ(*readFile(garbage), "\x01\x02 not json");

  // Forgetting a space: its own folder goes whole; another space's copy loses the records
  // that name it and keeps the rest.
  forget(ForgetSpace{"acme"}, store);
  EXPECT_FALSE(fs::exists(copies));
  EXPECT_EQ(*readFile(other), R"([{"desc)");
}

// On a disk that refuses the rewrite (a read-only folder here, a full disk alike) the
// note stays, and the report says it stayed instead of counting it removed.
TEST_F(ForgetTest, FactANoteThatCouldNotBeRewrittenIsReportedLeftNotRemoved) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  ws_.appendSpaceMemory("halvard", {"- you owe: call Bob ⟨confirmed⟩"});
  const auto memory = readFile(ws_.spaceDir("halvard") / "MEMORY.md");
  PurgeReport report;
  {
    test::ReadOnlyFolder frozen(ws_.spaceDir("halvard"));
    if (!frozen.active()) GTEST_SKIP() << "no way to make a folder refuse writes here";
    report = forget(ForgetFact{"halvard", "call Bob"}, store);
  }
  EXPECT_EQ(readFile(ws_.spaceDir("halvard") / "MEMORY.md"), memory);
  EXPECT_EQ(report.facts, 0);
  EXPECT_EQ(report.leftBehind, 1);
  EXPECT_EQ(ForgetEngine::removeMemoryLines(ws_, "halvard", [](std::string_view) { return true; }),
            1)
      << "writable again: the line goes";
}

TEST_F(ForgetTest, EmptyFactDescriptionLeavesMemoryNotesAlone) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  ws_.appendSpaceMemory("halvard", {"- you owe: call Bob ⟨confirmed⟩"});
  const auto memory = readFile(ws_.spaceDir("halvard") / "MEMORY.md");

  EXPECT_EQ(forget(ForgetFact{"halvard", ""}, store).facts, 0);
  EXPECT_EQ(readFile(ws_.spaceDir("halvard") / "MEMORY.md"), memory);
}

TEST_F(ForgetTest, FactAndWindowPassOnARefusedWrite) {
  ws_.scaffold("tester");
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  dayJournal().append(run("2026-07-02T09:00:00Z", "2026-07-02T09:01:00Z", "halvard"), "2026-07-02");
  ReadOnlyStore store;
  store.items = {fact("call Bob", "2026-07-02T09:00:00Z")};
  EXPECT_THROW(forget(ForgetFact{"halvard", "call Bob"}, store), Error);
  EXPECT_THROW(forget(ForgetToday{"2026-07-02"}, store), Error);
  // The journals were rewritten before the store refused.
  EXPECT_TRUE(dayJournal().days().empty());

  BrokenStore broken;  // reads fail too: nothing to write back, so nothing to refuse
  EXPECT_EQ(forget(ForgetToday{"2026-07-02"}, broken).facts, 0);
  EXPECT_EQ(forget(ForgetSpace{"halvard"}, broken).spacesRemoved, 1);
}

// ---- window scopes ----

TEST_F(ForgetTest, TodayTakesTheDayAndWhatWasObservedOnIt) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  for (const char* id : {"halvard", "tarnby"})
    ws_.ensureSpace(id, id, "client", CloudPolicy::redacted);
  dayJournal().append(run("2026-07-02T09:00:00Z", "2026-07-02T09:01:00Z", "halvard"), "2026-07-02");
  dayJournal().append(run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "tarnby"), "2026-07-01");
  store.addCommitments("halvard", {fact("observed today", "2026-07-02T08:00:00Z"),
                                   fact("from today's journal", std::nullopt, "journal:2026-07-02"),
                                   fact("yesterday", "2026-07-01T23:00:00Z")});
  store.addCommitments("tarnby", {fact("tarnby yesterday", "2026-07-01T09:00:00Z")});
  store.addCommitments(std::nullopt, {fact("global today", "2026-07-02T07:00:00Z")});
  EgressLedger egress(ws_, sidecarKey());
  egress.record({"halvard", "redacted", "anthropic", true, {}, "old halvard payload"},
                at("2026-06-01T09:00:00Z"));
  egress.record({"tarnby", "redacted", "anthropic", true, {}, "tarnby payload"},
                at("2026-07-02T09:00:00Z"));

  const auto copies = ws_.spaceDir("halvard");
  writeFileAtomically(copies / "commitments.json.corrupt-20260702T100000Z",
                      "[{\"observedAt\":\"2026-07-02T08:00:00Z\"");
  writeFileAtomically(copies / "pending.json.corrupt-20260702T100000Z",
                      "[{\"sourceFile\":\"journal:2026-07-02\"");
  writeFileAtomically(copies / "pending.json.corrupt-20260701T100000Z",
                      "[{\"observedAt\":\"2026-07-01T08:00:00Z\"");

  const auto report = ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws_, store,
                                           at("2026-07-02T12:00:00Z"), noDrafts_, egress);

  // The copies stay (the person's data) without the day's records.
  EXPECT_EQ(readFile(copies / "commitments.json.corrupt-20260702T100000Z"), "[");
  EXPECT_EQ(readFile(copies / "pending.json.corrupt-20260702T100000Z"), "[");
  EXPECT_EQ(readFile(copies / "pending.json.corrupt-20260701T100000Z"),
            "[{\"observedAt\":\"2026-07-01T08:00:00Z\"");
  EXPECT_EQ(report.journals, 1);
  EXPECT_EQ(report.dayJournalRuns, 1);
  EXPECT_EQ(report.facts, 3);
  // Every payload sent that day, and none sent before it.
  EXPECT_EQ(report.egressSidecars, 1);
  EXPECT_FALSE(fs::exists(dayJournal().url("2026-07-02")));
  EXPECT_EQ(dayJournal().day("2026-07-01").size(), 1u);
  EXPECT_EQ(descriptions(store.commitments("halvard")), std::vector<std::string>{"yesterday"});
  EXPECT_EQ(store.commitments("tarnby").size(), 1u);
  EXPECT_TRUE(store.globalCommitments().empty());
  const auto entries = egress.entries();
  EXPECT_TRUE(std::holds_alternative<SidecarPresent>(egress.payload(entries[0].hash)));
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(egress.payload(entries[1].hash)));
}

// Today's snapshot was taken today: forgetting today scrubs it too (and only it), and a
// day's line that no longer decodes goes with the day.
TEST_F(ForgetTest, TodayReachesTheSnapshotTakenTodayAndEveryLineOfTheDay) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("halvard", "halvard", "client", CloudPolicy::redacted);
  dayJournal().append(run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "halvard"), "2026-07-01");
  BrainBackup::run(ws_, "2026-07-01");
  dayJournal().append(run("2026-07-02T09:00:00Z", "2026-07-02T09:01:00Z", "halvard"), "2026-07-02");
  store.addCommitments("halvard", {fact("observed today", "2026-07-02T08:00:00Z")});
  appendLine(dayJournal().url("2026-07-02"), "sealed under a key long gone");
  const auto calls = ws_.agentDir() / "calls";
  writeFileAtomically(calls / "2026-07-02T08-30-00Z-halvard.json", "c2VhbGVk\n");
  writeFileAtomically(calls / "2026-07-01T08-30-00Z-halvard.json", "c2VhbGVk\n");
  BrainBackup::run(ws_, "2026-07-02");

  const auto report = forget(ForgetToday{"2026-07-02"}, store);
  EXPECT_FALSE(fs::exists(calls / "2026-07-02T08-30-00Z-halvard.json"));
  EXPECT_TRUE(fs::exists(calls / "2026-07-01T08-30-00Z-halvard.json"));
  EXPECT_FALSE(
      fs::exists(ws_.root() / "backups/2026-07-02/agent/calls/2026-07-02T08-30-00Z-halvard.json"));
  EXPECT_EQ(report.backupsPurged, 1);
  EXPECT_EQ(report.leftBehind, 0);
  EXPECT_FALSE(fs::exists(dayJournal().url("2026-07-02")));
  const Workspace today(ws_.root() / "backups" / "2026-07-02");
  EXPECT_TRUE(DayJournal(today.agentDir() / "journal").day("2026-07-02").empty());
  EXPECT_FALSE(fs::exists(DayJournal(today.agentDir() / "journal").url("2026-07-02")));
  EXPECT_TRUE(FileMemoryStore(today).commitments("halvard").empty());
  EXPECT_EQ(DayJournal(today.agentDir() / "journal").day("2026-07-01").size(), 1u);
  const Workspace yesterday(ws_.root() / "backups" / "2026-07-01");
  EXPECT_EQ(DayJournal(yesterday.agentDir() / "journal").day("2026-07-01").size(), 1u);
}

TEST_F(ForgetTest, TodayMatchesTheLocalDayOfAnObservation) {
  ZoneScope tokyo("Asia/Tokyo");
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  // 23:30 UTC on the 1st is the morning of the 2nd in Tokyo.
  store.addCommitments("halvard", {fact("early in Tokyo", "2026-07-01T23:30:00Z"),
                                   fact("the day before", "2026-07-01T09:00:00Z")});
  forget(ForgetToday{"2026-07-02"}, store);
  EXPECT_EQ(descriptions(store.commitments("halvard")), std::vector<std::string>{"the day before"});
}

TEST_F(ForgetTest, RangeIncludesBothEndsAndNothingWhenReversed) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  for (const char* day : {"2026-06-30", "2026-07-01", "2026-07-02", "2026-07-03"}) {
    const std::string d = day;
    dayJournal().append(run(d + "T09:00:00Z", d + "T09:01:00Z", "halvard"), d);
    promiseJournal().append(run(d + "T09:00:00Z", d + "T09:01:00Z", "halvard", "p"), d);
    store.addCommitments("halvard", {fact("on " + d, d + "T09:00:00Z")});
  }
  store.addCommitments("halvard", {fact("sourced", std::nullopt, "journal:2026-07-02")});

  EXPECT_EQ(forget(ForgetRange{"2026-07-02", "2026-07-01"}, store), PurgeReport{});

  const auto report = forget(ForgetRange{"2026-07-01", "2026-07-02"}, store);
  EXPECT_EQ(report.journals, 4);
  EXPECT_EQ(report.facts, 3);
  EXPECT_EQ(dayJournal().days(), (std::vector<std::string>{"2026-06-30", "2026-07-03"}));
  EXPECT_EQ(promiseJournal().days(), (std::vector<std::string>{"2026-06-30", "2026-07-03"}));
  EXPECT_EQ(descriptions(store.commitments("halvard")),
            (std::vector<std::string>{"on 2026-06-30", "on 2026-07-03"}));
}

TEST_F(ForgetTest, LastHourTakesWhatEndedWithinIt) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  const auto now = at("2026-07-02T12:00:00Z");
  dayJournal().append(run("2026-07-02T10:00:00Z", "2026-07-02T10:30:00Z", "halvard"), "2026-07-02");
  dayJournal().append(run("2026-07-02T10:50:00Z", "2026-07-02T11:20:00Z", "halvard"), "2026-07-02");
  dayJournal().append(run("bad", "also bad", "halvard"), "2026-07-02");
  store.addCommitments("halvard", {fact("half an hour ago", "2026-07-02T11:30:00Z"),
                                   fact("two hours ago", "2026-07-02T10:00:00Z"),
                                   fact("in the future", "2026-07-02T12:30:00Z"),
                                   fact("unparsable", "2026-07-02 11:30")});
  CountingDrafts drafts;
  RecordingEgress egress;

  const auto report = ForgetEngine::forget(ForgetLastHour{}, ws_, store, now, drafts, egress);

  EXPECT_EQ(report.journals, 1);
  EXPECT_EQ(report.facts, 1);
  EXPECT_EQ(report.render(), "Removed 1 journals, 1 facts, 0 drafts");
  EXPECT_EQ(dayJournal().day("2026-07-02").size(), 2u);
  EXPECT_EQ(descriptions(store.commitments("halvard")),
            (std::vector<std::string>{"two hours ago", "in the future", "unparsable"}));
  // What was sent in the hour goes, not the space's earlier payloads.
  EXPECT_TRUE(egress.calls.empty());
  EXPECT_EQ(egress.windows, 1);
}

TEST_F(ForgetTest, LastHourReachesAcrossLocalMidnight) {
  ZoneScope newYork("America/New_York");
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  // 00:20 local on July 2nd is 04:20 UTC; the cutoff, 23:20 local, is on July 1st. A run
  // that began before local midnight is filed under July 1st.
  const auto now = at("2026-07-02T04:20:00Z");
  dayJournal().append(run("2026-07-02T03:50:00Z", "2026-07-02T04:05:00Z", std::nullopt),
                      "2026-07-01");
  dayJournal().append(run("2026-07-02T04:10:00Z", "2026-07-02T04:15:00Z", std::nullopt),
                      "2026-07-02");
  dayJournal().append(run("2026-07-01T20:00:00Z", "2026-07-01T21:00:00Z", std::nullopt),
                      "2026-07-01");

  const auto report = forget(ForgetLastHour{}, store, now);

  EXPECT_EQ(report.journals, 2);
  EXPECT_EQ(dayJournal().days(), std::vector<std::string>{"2026-07-01"});
  EXPECT_EQ(dayJournal().day("2026-07-01").size(), 1u);
}

TEST_F(ForgetTest, WindowThatMatchesNothingPassesNoSpacesToTheSeams) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  CountingDrafts drafts;
  drafts.count = 5;
  RecordingEgress egress;
  const auto report = ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws_, store,
                                           at("2026-07-02T12:00:00Z"), drafts, egress);
  EXPECT_EQ(report, PurgeReport{});
  EXPECT_EQ(report.render(), "Removed 0 journals, 0 facts, 0 drafts");
  ASSERT_EQ(drafts.calls.size(), 1u);
  EXPECT_FALSE(drafts.calls[0].has_value());
  EXPECT_TRUE(egress.calls.empty());
  EXPECT_EQ(egress.windows, 1);
}

// What was sent that day goes with the day, whatever space it was sent under (or none);
// what was sent another day stays.
TEST_F(ForgetTest, TodayPurgesThePayloadsSentThatDay) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  EgressLedger egress(ws_, sidecarKey());
  egress.record({std::nullopt, "redacted", "anthropic", true, {}, "a block of today"},
                at("2026-07-02T09:00:00Z"));
  egress.record({"tarnby", "redacted", "anthropic", true, {}, "a synced file of today"},
                at("2026-07-02T10:00:00Z"));
  egress.record({std::nullopt, "redacted", "anthropic", true, {}, "a block of yesterday"},
                at("2026-07-01T09:00:00Z"));
  NoDraftPurge drafts;
  const auto report = ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws_, store,
                                           at("2026-07-02T12:00:00Z"), drafts, egress);
  EXPECT_EQ(report.egressSidecars, 2);
  const auto entries = egress.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(egress.payload(entries[0].hash)));
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(egress.payload(entries[1].hash)));
  EXPECT_TRUE(std::holds_alternative<SidecarPresent>(egress.payload(entries[2].hash)));
  EXPECT_TRUE(egress.verifyChain());
}

// A chain that does not read names no payload: they all stay, and the report says so
// instead of claiming the forget complete.
TEST_F(ForgetTest, AnUnreadableEgressLedgerIsReportedWithWhatItKept) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  EgressLedger egress(ws_, sidecarKey());
  egress.record({"tarnby", "redacted", "anthropic", true, {}, "payload of tarnby"},
                at("2026-07-02T09:00:00Z"));
  egress.record({std::nullopt, "redacted", "anthropic", true, {}, "a block"},
                at("2026-07-02T09:30:00Z"));
  fs::remove(egress.chainURL());
  fs::create_directories(egress.chainURL());  // something that is no chain stands there
  NoDraftPurge drafts;
  for (const ForgetScope& scope :
       {ForgetScope(ForgetSpace{"tarnby"}), ForgetScope(ForgetToday{"2026-07-02"})}) {
    const auto report =
        ForgetEngine::forget(scope, ws_, store, at("2026-07-02T12:00:00Z"), drafts, egress);
    EXPECT_EQ(report.egressKept, 2);
    EXPECT_TRUE(
        endsWith(report.render(), " · 2 sent payloads kept: the egress ledger does not read"))
        << report.render();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(egress.sidecarsDir()), fs::directory_iterator()),
            2);
}

TEST_F(ForgetTest, WindowDropsItsTraceLinesStagedBlocksAndSyncedFiles) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  for (const char* t : {"2026-07-01T09:00:00Z", "2026-07-02T09:00:00Z"}) {
    ResolveTrace trace;
    trace.at = t;
    trace.app = "org.mozilla.firefox";
    trace.title = std::string("title at ") + t;
    trace.outcome = "cold";
    TraceLog(ws_).append(trace);
  }
  StagedBlockLedger blocks(ws_);
  blocks.record("today's block", "2026-07-02", std::nullopt, std::nullopt, 0,
                "2026-07-02T09:00:00Z");
  blocks.record("yesterday's block", "2026-07-01", std::nullopt, std::nullopt, 0,
                "2026-07-01T09:00:00Z");
  const SyncStateStore syncStates(ws_);
  const auto folder = dir_.path() / "watched";
  SyncState synced;
  synced.files["read-today"] = {1, 1, std::nullopt, std::nullopt, "2026-07-02T09:00:00Z"};
  synced.files["read-yesterday"] = {1, 1, std::nullopt, "halvard", "2026-07-01T09:00:00Z"};
  syncStates.save(synced, folder);

  forget(ForgetToday{"2026-07-02"}, store);

  const auto left = TraceLog(ws_).tail(10);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].at, "2026-07-01T09:00:00Z");
  EXPECT_TRUE(blocks.entries("2026-07-02").empty());
  EXPECT_FALSE(fs::exists(blocks.fileFor("2026-07-02")));
  EXPECT_EQ(blocks.entries("2026-07-01").size(), 1u);
  // A watched file read today is read anew, as if never seen.
  const auto files = syncStates.load(folder).files;
  EXPECT_EQ(files.count("read-today"), 0u);
  EXPECT_EQ(files.count("read-yesterday"), 1u);
}

// ---- what the forget must not lose ----

TEST_F(ForgetTest, ForgetRacingAnAddKeepsTheAdd) {
  ws_.scaffold("tester");
  ws_.ensureSpace("halvard", "Halvard", "client", CloudPolicy::redacted);
  {
    FileMemoryStore store(ws_);
    for (int i = 0; i < 40; ++i) {
      store.addCommitments("halvard", {fact("today " + std::to_string(i), "2026-07-02T09:00:00Z")});
    }
  }
  const int kAdds = test::soakRounds(40);
  const bool held = test::holdsInChildren(2, [&](int role) {
    FileMemoryStore store(ws_);
    if (role == 0) {
      for (int i = 0; i < kAdds; ++i) {
        store.addCommitments("halvard",
                             {fact("kept " + std::to_string(i), "2026-06-01T09:00:00Z")});
      }
    } else {
      NoDraftPurge drafts;
      NoEgressSidecarPurge egress;
      for (int i = 0; i < 20; ++i) {
        ForgetEngine::forget(ForgetToday{"2026-07-02"}, ws_, store, at("2026-07-02T12:00:00Z"),
                             drafts, egress);
      }
    }
    return true;
  });
  ASSERT_TRUE(held);
  const auto left = FileMemoryStore(ws_).commitments("halvard");
  EXPECT_EQ(left.size(), static_cast<std::size_t>(kAdds));
  for (const auto& c : left) EXPECT_EQ(c.description.rfind("kept ", 0), 0u) << c.description;
}

TEST_F(ForgetTest, BackupLinksAndStrayFilesAreNeverFollowed) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  fillSpace(ws_, store, "tarnby", "2026-07-01");
  // A folder outside the workspace that a link in backups/ points at.
  test::TempDir outside;
  fs::create_directories(outside.path() / "spaces/tarnby");
  writeFileAtomically(outside.path() / "spaces/tarnby/MEMORY.md", "- keep me");
  fs::create_directories(dir_.path() / "backups");
  fs::create_directory_symlink(outside.path(), dir_.path() / "backups/2026-06-01");
  writeFileAtomically(dir_.path() / "backups/notes.txt", "tarnby");
  // A snapshot naming SQLite over a database that does not open: its files are used.
  BrainBackup::run(ws_, "2026-07-01");
  const fs::path snapshot = dir_.path() / "backups/2026-07-01";
  writeFileAtomically(snapshot / "agent/store.json", "{\"backend\": \"sqlite\"}");
  writeFileAtomically(snapshot / "agent/brain.db", "this is not a database");

  const auto report = forget(ForgetSpace{"tarnby"}, store);

  EXPECT_EQ(report.backupsPurged, 1);
  EXPECT_FALSE(fs::exists(snapshot / "spaces/tarnby"));
  EXPECT_EQ(*readFile(outside.path() / "spaces/tarnby/MEMORY.md"), "- keep me");
  EXPECT_EQ(*readFile(dir_.path() / "backups/notes.txt"), "tarnby");
}

TEST_F(ForgetTest, WhatCouldNotBeErasedIsCountedNotClaimed) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("tarnby", "Tarnby", "client", CloudPolicy::redacted);
  dayJournal().append(run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "tarnby"), "2026-07-01");
  dayJournal().append(run("2026-07-01T09:02:00Z", "2026-07-01T09:03:00Z", "halvard"), "2026-07-01");
  const auto before = readFile(dayJournal().url("2026-07-01"));
  PurgeReport report;
  {
    test::ReadOnlyFolder frozen(dayJournal().dir());
    if (!frozen.active()) GTEST_SKIP() << "no way to make a folder refuse writes here";
    report = forget(ForgetSpace{"tarnby"}, store);
  }
  EXPECT_EQ(readFile(dayJournal().url("2026-07-01")), before);
  EXPECT_EQ(report.journals, 0);
  EXPECT_EQ(report.leftBehind, 1);
  EXPECT_EQ(report.render(), "Removed 0 journals, 0 facts, 0 drafts · 1 not erased (see log)");

  BrokenStore broken;
  EXPECT_GE(forget(ForgetSpace{"halvard"}, broken).leftBehind, 1);
}

TEST_F(ForgetTest, UndecodableLedgersNamingTheSpaceGo) {
  ws_.scaffold("tester");
  FileMemoryStore store(ws_);
  ws_.ensureSpace("tarnby", "Tarnby", "client", CloudPolicy::redacted);
  const std::string halvard = R"({"key":"halvard|y","space":"halvard"})";
  writeFileAtomically(ws_.agentDir() / "commitment-rejections.json",
                      "[" + halvard + ",{\"key\":\"tarnby|x\"");
  writeFileAtomically(ws_.agentDir() / "snoozed.json", "{\"not\": \"a list\", \"halvard\": 1}");
  writeFileAtomically(ws_.agentDir() / "proposals-dismissed.json", "tarnby, halvard");

  forget(ForgetSpace{"tarnby"}, store);

  // Set aside, not deleted: the other space's record that read stays in the copy.
  EXPECT_FALSE(fs::exists(ws_.agentDir() / "commitment-rejections.json"));
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(ws_.agentDir())) {
    const auto name = entry.path().filename().string();
    if (name.rfind("commitment-rejections.json.corrupt-", 0) == 0) copies.push_back(name);
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(readFile(ws_.agentDir() / copies[0]), "[" + halvard);
  EXPECT_FALSE(fs::exists(ws_.agentDir() / "proposals-dismissed.json"));  // no list at all
  EXPECT_TRUE(fs::exists(ws_.agentDir() / "snoozed.json"));  // it never named the space
}

// ---- a forget cut short ----

// Whether `file` differs from what `before` saw: written in place, replaced, or a temporary
// of it made beside it.
struct FileWatch {
  fs::path file;
  struct stat before {};
  explicit FileWatch(fs::path f) : file(std::move(f)) { ::stat(file.c_str(), &before); }
  bool touched() const {
    struct stat now {};
    if (::stat(file.c_str(), &now) != 0) return true;
    return now.st_ino != before.st_ino || now.st_size != before.st_size ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
           now.st_mtim.tv_sec != before.st_mtim.tv_sec || !leftoverTemporaries(file).empty();
  }
};

std::map<std::string, int> lineCounts(const fs::path& file) {
  std::map<std::string, int> counts;
  const auto bytes = readFile(file).value_or("");
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto end = std::min(bytes.find('\n', start), bytes.size());
    if (end > start) ++counts[bytes.substr(start, end - start)];
    start = end + 1;
  }
  return counts;
}

// "Forget today" and "forget this space" killed at any moment of their rewrite of the
// 20,000-line trace and usage ledger: every other day's and space's line is there exactly
// once (an in-place rewrite cut short left the old tail after the new lines), and the
// forget asked again finishes the job and leaves no temporary behind.
TEST_F(ForgetTest, KillDuringTraceAndUsageRewritesKeepsEveryOtherLineOnce) {
  constexpr int kLines = 20'000, kDays = 944;
  const std::string target = addDays("2024-01-01", 500);
  ws_.scaffold("tester");
  ws_.ensureSpace("tarnby", "Tarnby", "client", CloudPolicy::redacted);
  std::string traces, usage;
  for (int i = 0; i < kLines; ++i) {
    ResolveTrace trace;
    trace.at = addDays("2024-01-01", i % kDays) + "T09:00:00Z";
    trace.app = "org.mozilla.firefox";
    trace.outcome = "cold";
    trace.note = "n" + std::to_string(i);
    traces += Json(trace).dump() + "\n";
    const std::string space = i % 7 == 0 ? "tarnby" : "space-" + std::to_string(i % 50);
    usage += UsageEvent{"2026-07-01T09:00:00Z",  "brief_open", space,
                        "n" + std::to_string(i), std::nullopt, std::nullopt}
                 .toJson()
                 .dump() +
             "\n";
  }
  const fs::path traceLog = ws_.agentDir() / "trace.jsonl";
  const fs::path usageLog = ws_.agentDir() / "usage-ledger.jsonl";
  struct Case {
    ForgetScope scope;
    fs::path file;
    const std::string* bytes;
    std::function<bool(const std::string&)> goes;
  };
  const std::vector<Case> cases = {
      {ForgetToday{target}, traceLog, &traces,
       [&](const std::string& line) { return line.find(target + "T") != std::string::npos; }},
      {ForgetSpace{"tarnby"}, usageLog, &usage,
       [](const std::string& line) { return line.find("\"tarnby\"") != std::string::npos; }},
  };
  std::mt19937 random(51);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    writeFileAtomically(c.file, *c.bytes);
    const auto whole = lineCounts(c.file);
    // How long one uncut forget takes here, on a copy: kills land anywhere within it.
    test::TempDir copy;
    fs::copy(dir_.path(), copy.path(), fs::copy_options::recursive);
    const auto started = std::chrono::steady_clock::now();
    {
      const Workspace copied(copy.path());
      FileMemoryStore store(copied);
      ForgetEngine::forget(c.scope, copied, store, at("2026-07-02T12:00:00Z"), noDrafts_,
                           noEgress_);
    }
    const auto uncut = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    const int rounds = test::soakRounds(6);
    for (int round = 0; round < rounds; ++round) {
      writeFileAtomically(c.file, *c.bytes);
      const FileWatch watch(c.file);
      const auto forgetIt = [&] {
        FileMemoryStore store(ws_);
        forget(c.scope, store);
      };
      if (round == 0) {
        // Killed halfway through writing the file's new bytes: the file may grow to half
        // its size only, and past that SIGXFSZ ends the child.
        const auto half = static_cast<rlim_t>(fs::file_size(c.file) / 2);
        test::Children killed(1, [&](int) {
          const rlimit noCore{0, 0}, fileSize{half, half};
          ::setrlimit(RLIMIT_CORE, &noCore);
          ::setrlimit(RLIMIT_FSIZE, &fileSize);
          forgetIt();
          return true;
        });
        ASSERT_EQ(killed.exitCodes(), std::vector{-1}) << "the rewrite was not killed mid-write";
      } else {
        // Then as the rewrite starts (odd rounds) or at a random moment (even ones).
        const auto deadline = std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, uncut.count() * 6 / 5)(random));
        test::killWhenTouched(
            forgetIt, [&] { return round % 2 == 1 && watch.touched(); }, deadline);
      }
      const auto after = lineCounts(c.file);
      for (const auto& [line, count] : after) {
        ASSERT_EQ(whole.count(line), 1u) << "round " << round << ": a line no one wrote";
        ASSERT_EQ(count, 1) << "round " << round << ": " << line;
      }
      for (const auto& [line, count] : whole) {
        if (!c.goes(line)) {
          ASSERT_EQ(after.count(line), 1u) << round << ": lost " << line;
        }
      }
    }
    FileMemoryStore store(ws_);
    forget(c.scope, store);
    const auto left = lineCounts(c.file);
    for (const auto& [line, count] : whole) EXPECT_EQ(left.count(line), c.goes(line) ? 0u : 1u);
    EXPECT_TRUE(leftoverTemporaries(c.file).empty());
  }
}

// A space's forget killed at any moment: the space is still listed or marked pending, never
// gone from the list while its backup copy stays (no one could ask again), and the next
// use finishes it: no snapshot keeps the space.
TEST(ForgetKill, ASpaceForgetCutShortIsFinishedByTheNextUse) {
  const test::ScopedTimeZone zone("UTC");
  std::mt19937 random(2);
  std::chrono::microseconds uncut{0};
  const int rounds = test::soakRounds(6);
  for (int round = 0; round <= rounds; ++round) {
    test::TempDir dir;
    const Workspace ws(dir.path());
    buildRichWorkspace(ws);
    NoDraftPurge drafts;
    EgressLedger egress(ws, {});  // the finishers' own seam: it reaches sent payloads
    const auto forgetTarnby = [&] {
      FileMemoryStore store(ws);
      ForgetEngine::forget(ForgetSpace{"tarnby"}, ws, store, at("2026-07-02T12:00:00Z"), drafts,
                           egress);
    };
    const auto snapshotsHoldIt = [&] {
      std::error_code ec;
      for (const auto& day : fs::directory_iterator(dir.path() / "backups", ec)) {
        if (fs::exists(day.path() / "spaces" / "tarnby")) return true;
      }
      return false;
    };
    if (round == 0) {  // how long an uncut forget takes here: kills land anywhere in it
      const auto started = std::chrono::steady_clock::now();
      forgetTarnby();
      uncut = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - started);
      ASSERT_FALSE(snapshotsHoldIt());
      continue;
    }
    ASSERT_TRUE(snapshotsHoldIt());
    test::killWhenTouched(
        forgetTarnby, [] { return false; },
        std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, uncut.count() * 6 / 5)(random)));
    const auto spaces = ws.listSpaces();
    const bool listed = std::any_of(spaces.begin(), spaces.end(),
                                    [](const SpaceListing& s) { return s.id == "tarnby"; });
    const bool marked =
        readFile(ws.agentDir() / "forget-pending.json").value_or("").find("\"tarnby\"") !=
        std::string::npos;
    if (!listed && !marked) {
      EXPECT_FALSE(snapshotsHoldIt())
          << "round " << round << ": gone from the list, kept in a backup";
    }
    // The next use: a marked forget is finished; a listed space can be asked for again.
    if (marked) {
      FileMemoryStore store(ws);
      ForgetEngine::finishInterrupted(ws, store, drafts, egress);
    } else if (listed) {
      forgetTarnby();
    }
    EXPECT_FALSE(snapshotsHoldIt()) << "round " << round;
    EXPECT_FALSE(fs::exists(ws.spaceDir("tarnby"))) << "round " << round;
    EXPECT_FALSE(fs::exists(ws.agentDir() / "forget-pending.json")) << "round " << round;
  }
}

// What of the rich workspace's 2026-07-01 a scope must have erased and still holds, by
// place: both sealed journals, store, staged queue, MEMORY.md, trace, usage, payloads and
// (for a day) the day's snapshot.
std::vector<std::string> copiesLeftIn(const ForgetScope& scope, const Workspace& ws,
                                      const std::string& root) {
  std::vector<std::string> left;
  const auto note = [&](bool holds, const std::string& where) {
    if (holds) left.push_back(root + where);
  };
  const auto runsAt = [](const DayJournal& journal,
                         const std::function<bool(const Observation&)>& match) {
    const auto runs = journal.day("2026-07-01");
    return std::any_of(runs.begin(), runs.end(), match);
  };
  const DayJournal day(ws.agentDir() / "journal"), promise(ws.promiseJournalDir());
  FileMemoryStore store(ws);
  if (const auto* f = std::get_if<ForgetFact>(&scope)) {
    const auto same = [&](const StoredCommitment& c) { return c.description == f->description; };
    const auto items = store.commitments(f->space);
    note(std::any_of(items.begin(), items.end(), same), "store");
    note(readFile(ws.spaceDir(f->space) / "MEMORY.md").value_or("").find(f->description) !=
             std::string::npos,
         "MEMORY.md");
    note(runsAt(promise, [&](const Observation& o) { return o.text == f->description; }),
         "promise journal");
    return left;
  }
  // Every window here covers 09:00 to 10:00 of the day, where the fixture keeps all of it.
  const auto ninish = [](const Observation& o) { return o.at.rfind("2026-07-01T09", 0) == 0; };
  note(runsAt(day, ninish), "day journal");
  note(runsAt(promise, ninish), "promise journal");
  for (const std::string space : {"halvard", "tarnby"}) {
    for (const auto& c : store.commitments(space))
      note(c.observedAt == "2026-07-01T09:10:00Z", "store");
    for (const auto& c : PendingStore(ws, nullptr).list(space))
      note(c.observedAt == "2026-07-01T09:20:00Z", "staged queue");
  }
  note(holds(readFile(ws.agentDir() / "trace.jsonl").value_or(""), "2026-07-01T09"), "trace");
  note(holds(readFile(ws.agentDir() / "usage-ledger.jsonl").value_or(""), "2026-07-01T09"),
       "usage");
  EgressLedger egress(ws, sidecarKey());
  for (const auto& entry : egress.entries()) {
    // Purged, or gone altogether (a purge killed between the two): no copy either way.
    note(std::holds_alternative<SidecarPresent>(egress.payload(entry.hash)), "payload");
  }
  return left;
}

// What of the scope is left in the live workspace and in every snapshot.
std::vector<std::string> copiesLeft(const ForgetScope& scope, const Workspace& ws) {
  auto left = copiesLeftIn(scope, ws, "");
  std::error_code ec;
  for (const auto& snapshot : fs::directory_iterator(ws.root() / "backups", ec)) {
    const auto more =
        copiesLeftIn(scope, Workspace(snapshot.path()), snapshot.path().filename().string() + ": ");
    left.insert(left.end(), more.begin(), more.end());
  }
  return left;
}

// Each scope killed at any moment of its work, then the next use is an unrelated forget:
// it finishes the one cut short first and says so in its report, and afterwards no copy of
// what the killed forget named is anywhere.
TEST(ForgetKill, EveryScopeCutShortIsFinishedAndNamedByTheNextForget) {
  const test::ScopedTimeZone zone("UTC");
  CodecScope sealed(std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 0x11)));
  const std::vector<ForgetScope> scopes = {
      ForgetToday{"2026-07-01"}, ForgetRange{"2026-07-01", "2026-07-01"}, ForgetLastHour{},
      ForgetFact{"tarnby", "send the tarnby contract"}};
  const TimePoint now = at("2026-07-01T10:00:00Z");
  std::mt19937 random(7);
  for (const auto& scope : scopes) {
    SCOPED_TRACE(scope.index());
    std::chrono::microseconds uncut{0};
    const int rounds = test::soakRounds(6);
    for (int round = 0; round <= rounds; ++round) {
      test::TempDir dir;
      const Workspace ws(dir.path());
      buildRichWorkspace(ws);
      NoDraftPurge drafts;
      const auto forgetIt = [&] {
        FileMemoryStore store(ws);
        EgressLedger egress(ws, {});
        ForgetEngine::forget(scope, ws, store, now, drafts, egress);
      };
      const auto whole = copiesLeft(scope, ws);
      ASSERT_FALSE(whole.empty());
      if (round == 0) {  // how long an uncut forget takes here: kills land anywhere in it
        const auto started = std::chrono::steady_clock::now();
        forgetIt();
        uncut = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - started);
        EXPECT_EQ(copiesLeft(scope, ws), std::vector<std::string>{});
        continue;
      }
      test::killWhenTouched(
          forgetIt, [] { return false; },
          std::chrono::microseconds(
              std::uniform_int_distribution<long>(0, uncut.count() * 6 / 5)(random)));
      const bool marked = fs::exists(ws.agentDir() / "forget-pending.json");
      if (!marked) {
        // Not begun, or wholly done: never half gone with nothing to finish it.
        const auto left = copiesLeft(scope, ws);
        ASSERT_TRUE(left.empty() || left == whole) << "round " << round;
        if (!left.empty()) forgetIt();
      } else {
        EXPECT_EQ(ForgetEngine::pending(ws).size(), 1u) << "round " << round;
        FileMemoryStore store(ws);
        EgressLedger egress(ws, {});
        // The finishers in turn: a later forget of anything, the morning's work or the
        // key's arrival (finishInterrupted, with the real seams), and the inspector's
        // delete, which has no egress seam and so leaves it for one of those.
        if (round % 3 == 2) {
          NoEgressSidecarPurge none;
          const auto inspector = ForgetEngine::forget(ForgetFact{"halvard", "no such fact"}, ws,
                                                      store, now, drafts, none);
          EXPECT_TRUE(inspector.finished.empty()) << "round " << round;
          EXPECT_EQ(ForgetEngine::pending(ws).size(), 1u) << "round " << round;
        }
        const auto report = round % 3 == 0
                                ? ForgetEngine::forget(ForgetFact{"halvard", "no such fact"}, ws,
                                                       store, now, drafts, egress)
                                : ForgetEngine::finishInterrupted(ws, store, drafts, egress);
        EXPECT_EQ(report.finished.size(), 1u) << "round " << round;
        EXPECT_NE(report.render().find("finished the interrupted forget of"), std::string::npos);
      }
      EXPECT_EQ(copiesLeft(scope, ws), std::vector<std::string>{}) << "round " << round;
      EXPECT_FALSE(fs::exists(ws.agentDir() / "forget-pending.json")) << "round " << round;
    }
  }
}

// Daily snapshots taken while other processes save a file every millisecond (through a
// hidden temporary), drop and write a marker, merge spaces and forget them: every snapshot
// is taken, and none holds a write's temporary.
TEST(BackupRaces, SnapshotsBesideAWriterAMergeAndAForgetAreAllTaken) {
  const test::ScopedTimeZone zone("UTC");
  test::TempDir dir;
  const Workspace ws(dir.path());
  buildRichWorkspace(ws);
  for (int i = 0; i < 40; ++i) {
    ws.ensureSpace("bulk-" + std::to_string(i), "Bulk", "client", CloudPolicy::redacted);
    ws.appendSpaceMemory("bulk-" + std::to_string(i), {"- " + std::string(4000, 'x')});
  }
  const fs::path stop = dir.path() / "stop";
  const int snapshots = test::soakRounds(12);
  std::vector<std::string> failed;
  test::Children others(3, [&](int role) {
    for (int i = 0; !fs::exists(stop); ++i) {
      const std::string n = std::to_string(i);
      if (role == 0) {
        writeFileAtomically(ws.agentDir() / "saved.json", "{\"n\": " + n + "}");
        writeFileAtomically(ws.agentDir() / "marker.json", "[]");
        fs::remove(ws.agentDir() / "marker.json");
        ::usleep(1000);
      } else if (role == 1) {
        FileMemoryStore store(ws);
        ws.ensureSpace("away-" + n, "Away", "client", CloudPolicy::redacted);
        store.addCommitments("away-" + n, {fact("carried " + n, std::nullopt)});
        SpaceMaintenance::merge("halvard", "away-" + n, ws, store);
      } else {
        FileMemoryStore store(ws);
        NoDraftPurge drafts;
        NoEgressSidecarPurge egress;
        ws.ensureSpace("gone-" + n, "Gone", "client", CloudPolicy::redacted);
        ws.appendSpaceMemory("gone-" + n, {"- a note " + n});
        ForgetEngine::forget(ForgetSpace{"gone-" + n}, ws, store, at("2026-07-02T12:00:00Z"),
                             drafts, egress);
      }
    }
    return true;
  });
  for (int i = 0; i < snapshots; ++i) {
    const std::string day = addDays("2027-01-01", i);
    const auto taken = BrainBackup::run(ws, day);
    if (!taken) failed.push_back(day);
  }
  writeFileAtomically(stop, "");
  EXPECT_TRUE(others.succeeded());
  EXPECT_EQ(failed, std::vector<std::string>{});
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir.path() / "backups", ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto name = it->path().filename().string();
    EXPECT_FALSE(name.front() == '.' && name.find(".tmp-") != std::string::npos) << it->path();
  }
}

// Every rewrite of a space's notes (a deleted line, a reworded commitment) against a
// process appending lines: no appended line is lost.
TEST(MemoryNotesRaces, RewritesKeepLinesAnotherProcessAppends) {
  const int kAppends = test::soakRounds(1500);
  constexpr int kStale = 100;
  test::TempDir tmp;
  const Workspace workspace(tmp.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  FileMemoryStore(workspace).addCommitments("acme", {fact("draft the memo", std::nullopt)});
  std::string seeded = "# Acme\n- you owe: draft the memo\n";
  for (int i = 0; i < kStale; ++i) seeded += "- stale " + std::to_string(i) + "\n";
  writeFileAtomically(workspace.spaceDir("acme") / "MEMORY.md", seeded);
  const auto appended = tmp.path() / "appended";
  const bool held = test::holdsInChildren(2, [&](int role) {
    FileMemoryStore store(workspace);
    if (role == 0) {
      for (int i = 0; i < kAppends; ++i) {
        workspace.appendSpaceMemory("acme", {"- appended " + std::to_string(i)});
      }
      writeFileAtomically(appended, "");
      return true;
    }
    // Rewrites for as long as the appender runs: deleted lines, then rewordings.
    for (int i = 0; i < 200'000 && !fs::exists(appended); ++i) {
      const std::string stale = "- stale " + std::to_string(i);
      if (i < kStale) {
        ForgetEngine::removeMemoryLines(workspace, "acme",
                                        [&](std::string_view line) { return line == stale; });
      }
      const bool odd = i % 2 == 1;
      SpaceMaintenance::editCommitment("acme", odd ? "write the memo" : "draft the memo",
                                       odd ? "draft the memo" : "write the memo", workspace, store);
    }
    return true;
  });
  ASSERT_TRUE(held);
  const auto lines = SpaceMaintenance::memoryLines(workspace, "acme");
  int kept = 0;
  for (int i = 0; i < kAppends; ++i) {
    kept +=
        static_cast<int>(std::count(lines.begin(), lines.end(), "- appended " + std::to_string(i)));
  }
  EXPECT_EQ(kept, kAppends);
  const auto memo = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line == "- you owe: draft the memo" || line == "- you owe: write the memo";
  });
  EXPECT_EQ(memo, 1);
}

}  // namespace
}  // namespace lumo
