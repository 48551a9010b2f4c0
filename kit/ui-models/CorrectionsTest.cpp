/*
 * Covers the step from verb to sink call, the pure direction edit, and the workspace sink on real
 * files, beside a second process, and on a SQLite database. The fixture seeds one space with three
 * records, two of them sharing a description, so a test can tell an edit of every match from an
 * edit of the first. Some tests compare a listing of all file contents from before and after a
 * call, to show what it changed and what it left alone.
 */
#include "kit/ui-models/Corrections.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The source is fixed, so two calls with the same arguments give equal records and expected lists
// can be written with this helper.
StoredCommitment owed(const std::string& description, const std::string& direction = "i_owe") {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.sourceFile = "journal:2026-07-16";
  return c;
}

// Every file under the workspace with its bytes, to show what a correction changed.
std::map<std::string, std::string> listing(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Lock files are skipped because taking a lock may create one even when no data changes.
    if (!e.is_regular_file() || e.path().extension() == ".lock") continue;
    std::ifstream in(e.path());
    files[fs::relative(e.path(), root).string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

// Keeps each call as one line of text with its arguments joined by "|", so a single comparison
// covers which operation ran and what it was given.
class RecordingSink final : public CommitmentCorrectionSink {
 public:
  void refile(const std::string& s, const std::string& d, const std::string& to) override {
    calls.push_back("refile " + s + "|" + d + "|" + to);
  }
  void removeFact(const std::string& s, const std::string& d) override {
    calls.push_back("removeFact " + s + "|" + d);
  }
  void neverThisKind(const std::string& s, const std::string& d) override {
    calls.push_back("neverThisKind " + s + "|" + d);
  }
  void setDirection(const std::string& s, const std::string& d, const std::string& to) override {
    calls.push_back("setDirection " + s + "|" + d + "|" + to);
  }
  std::vector<std::string> calls;
};

TEST(Corrections, EachVerbReachesExactlyOneSinkOperation) {
  struct Case {
    CorrectionVerb verb;
    std::string call;
  };
  const std::vector<Case> cases = {
      {CorrectionVerb::wrongSpace("blue"), "refile acme|send deck|blue"},
      {CorrectionVerb::wrongDirection("i_owe"), "setDirection acme|send deck|i_owe"},
      {CorrectionVerb::notTrue(), "removeFact acme|send deck"},
      {CorrectionVerb::neverThisKind(), "neverThisKind acme|send deck"},
  };
  for (const auto& c : cases) {
    // A new sink for each case, so the one-element comparison also fails when a verb makes an
    // extra call.
    RecordingSink sink;
    Corrections::apply(c.verb, "acme", "send deck", sink);
    EXPECT_EQ(sink.calls, std::vector<std::string>{c.call}) << c.call;
  }
}

TEST(CommitmentEdit, FlipsOnlyThatDescriptionInPlace) {
  // The two "a" records stand on either side of "b", which tests that every match changes and that
  // the order stays.
  const std::vector<StoredCommitment> before = {owed("a", "they_owe"), owed("b", "they_owe"),
                                                owed("a", "they_owe")};
  const auto flipped = CommitmentEdit::setDirection(before, "a", "i_owe");
  ASSERT_EQ(flipped.size(), 3u);
  EXPECT_EQ(flipped[0].direction, "i_owe");
  EXPECT_EQ(flipped[1], before[1]);
  EXPECT_EQ(flipped[2].direction, "i_owe");
  // A repeated edit gives an equal list; the memory sink relies on this to skip its write.
  EXPECT_EQ(CommitmentEdit::setDirection(flipped, "a", "i_owe"), flipped);
  EXPECT_EQ(CommitmentEdit::setDirection(flipped, "a", "they_owe"), before);
  EXPECT_TRUE(CommitmentEdit::setDirection({}, "a", "i_owe").empty());
}

class MemoryCorrectionSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first and third records differ only in direction: a flip to "i_owe" changes just the
    // third, while a removal takes both.
    FileMemoryStore(workspace).replaceCommitments(
        "acme", {owed("send deck"), owed("call bank"), owed("send deck", "they_owe")});
  }
  std::vector<StoredCommitment> stored() { return FileMemoryStore(workspace).commitments("acme"); }

  // The order of these members matters: the workspace needs the directory's path, and the sink is
  // built from the workspace and keeps a reference to the clock.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  ManualClock clock{*parseIso("2026-07-17T09:30:00Z")};
  MemoryCorrectionSink sink{workspace, clock};
};

TEST_F(MemoryCorrectionSinkTest, NotTrueDropsEveryRecordAndLeavesATombstone) {
  Corrections::apply(CorrectionVerb::notTrue(), "acme", "send deck", sink);
  EXPECT_EQ(stored(), (std::vector<StoredCommitment>{owed("call bank")}));
  // No matching record is left by now, yet a second tombstone is added; the clock stands still, so
  // it equals the first.
  Corrections::apply(CorrectionVerb::notTrue(), "acme", "send deck", sink);
  const auto tombstones = RejectionLedger(workspace).all();
  ASSERT_EQ(tombstones.size(), 2u);
  EXPECT_EQ(tombstones[0], (RejectedCommitment{"acme|send deck", "2026-07-17T09:30:00Z"}));
  EXPECT_EQ(tombstones[1], tombstones[0]);
}

TEST_F(MemoryCorrectionSinkTest, FilesBeforeAndAfterEachCorrection) {
  const auto before = listing(dir.path());
  // A flip with nothing to change and a correction of a missing space write nothing.
  sink.setDirection("acme", "no such thing", "i_owe");
  // The record is already "i_owe", so the edited list equals the stored one and no write follows.
  sink.setDirection("acme", "call bank", "i_owe");
  sink.removeFact("ghost", "x");
  auto after = listing(dir.path());
  // erase returns 1 only if the file is there. It also takes out the one expected difference, the
  // tombstone for "ghost", so the rest must match exactly.
  EXPECT_EQ(after.erase("agent/commitment-rejections.json"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(workspace.spaceDir("ghost")));

  sink.neverThisKind("acme", "send deck");
  sink.neverThisKind("acme", "send deck");
  const auto rules = PolicyLedger(workspace).all();
  // Repeating the rule adds a second entry; the two are not merged.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0], (PolicyRule{"acme", "send deck", "2026-07-17T09:30:00Z"}));
  EXPECT_EQ(stored().size(), 3u);  // the commitment itself stays

  sink.setDirection("acme", "send deck", "i_owe");
  const auto flipped = stored();
  EXPECT_EQ(flipped[2].direction, "i_owe");
  EXPECT_EQ(flipped[1], owed("call bank"));
}

TEST_F(MemoryCorrectionSinkTest, AnUndecodableFileIsNeverWrittenOver) {
  const auto file = workspace.spaceDir("acme") / "commitments.json";
  { std::ofstream(file) << "{ not a list"; }
  // The decode failure is caught inside editCommitments, so removeFact still goes on to its ledger
  // entry.
  sink.removeFact("acme", "send deck");
  sink.setDirection("acme", "send deck", "they_owe");
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not a list");
  EXPECT_EQ(RejectionLedger(workspace).all().size(), 1u);  // the tombstone still lands
}

TEST_F(MemoryCorrectionSinkTest, UnsafeSpaceIdsTouchNothing) {
  const auto before = listing(dir.path());
  for (const char* space : {"", "..", "../acme", "a/b"}) {
    sink.removeFact(space, "send deck");
    sink.neverThisKind(space, "send deck");
    sink.setDirection(space, "send deck", "i_owe");
  }
  // The listing includes the ledgers, so a tombstone or rule written for one of these ids would
  // show up as a difference.
  EXPECT_EQ(listing(dir.path()), before);
}

TEST_F(MemoryCorrectionSinkTest, RefileMovesOnlyTheFirstRecordAndCreatesTheTarget) {
  Corrections::apply(CorrectionVerb::wrongSpace("blue"), "acme", "send deck", sink);
  EXPECT_EQ(stored(),
            (std::vector<StoredCommitment>{owed("call bank"), owed("send deck", "they_owe")}));
  // The record that moved is the first one, marked "i_owe"; the "they_owe" record with the same
  // description stays in "acme".
  const auto moved = FileMemoryStore(workspace).commitments("blue");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0], owed("send deck"));
  EXPECT_TRUE(fs::exists(workspace.spaceDir("blue") / "SPACE.md"));
  // Taken after the move, so that the two calls below are measured against its result.
  const auto before = listing(dir.path());
  sink.refile("acme", "call bank", "acme");  // to its own space: nothing
  sink.refile("acme", "no such thing", "blue");
  EXPECT_EQ(listing(dir.path()), before);
}

// Two processes rewrite the same list at once. If the read and the write of an edit were not under
// one lock, the sink could put back a list read before the child's latest addition and lose it.
TEST_F(MemoryCorrectionSinkTest, AnotherProcessAddingMeanwhileLosesNothing) {
  const int rounds = test::soakRounds(40);
  test::Children adders(1, [&](int) {
    FileMemoryStore store(workspace);
    for (int i = 0; i < rounds; ++i)
      store.addCommitments("acme", {owed("added " + std::to_string(i))});
    return true;
  });
  // Alternating the direction makes each round a real change: round 0 turns the "i_owe" record,
  // round 1 turns both back, and so on. With one fixed direction the later rounds would write
  // nothing and test little.
  for (int i = 0; i < rounds; ++i)
    sink.setDirection("acme", "send deck", i % 2 == 0 ? "they_owe" : "i_owe");
  // A zero exit code shows that the child got through its rounds, so a name missing below means a
  // lost write and not a child that stopped early.
  ASSERT_EQ(adders.exitCodes(), std::vector<int>{0});
  const auto items = stored();
  for (int i = 0; i < rounds; ++i) {
    const auto name = "added " + std::to_string(i);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const StoredCommitment& c) {
      return c.description == name;
    })) << name;
  }
}

TEST(MemoryCorrectionSinkOnSQLite, EveryCorrectionLandsInTheDatabase) {
  test::TempDir dir;
  const Workspace workspace{dir.path()};
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  // Saved before any store is made, because the factory picks the backend from the workspace's
  // configuration.
  StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
  const auto store = MemoryStoreFactory::make(workspace);
  // Confirms that the factory chose SQLite, so the results below speak for the database.
  ASSERT_NE(std::dynamic_pointer_cast<SQLiteMemoryStore>(store), nullptr);
  store->replaceCommitments("acme", {owed("send deck"), owed("call bank"), owed("book venue")});
  ManualClock clock{*parseIso("2026-07-17T09:30:00Z")};
  MemoryCorrectionSink sink{workspace, clock};

  sink.setDirection("acme", "send deck", "they_owe");
  sink.removeFact("acme", "call bank");
  // "blue" does not exist yet, so this also covers creating the target space with this backend.
  sink.refile("acme", "book venue", "blue");
  EXPECT_EQ(store->commitments("acme"),
            (std::vector<StoredCommitment>{owed("send deck", "they_owe")}));
  EXPECT_EQ(store->commitments("blue"), (std::vector<StoredCommitment>{owed("book venue")}));
  // With no commitments.json in either space, the corrections went to the database and not to a
  // file beside it.
  for (const char* space : {"acme", "blue"})
    EXPECT_FALSE(fs::exists(workspace.spaceDir(space) / "commitments.json")) << space;
}

}  // namespace
}  // namespace lumo
