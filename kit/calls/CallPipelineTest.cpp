/*
 * Runs the pipeline against a scripted model and a workspace in a temporary folder. The fixture
 * points TMPDIR at a folder of its own and sends egress attempts to a ledger, so the tests can
 * check side effects as well as the returned artifact: queued commitments, requests made, ledger
 * entries and leftover files. One test follows a call through to its stored record, one goes
 * through the gates, one feeds a broken reply, and the last checks the counting summary alone.
 */
#include "kit/calls/CallPipeline.hpp"

#include <gtest/gtest.h>
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/EgressGuard.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Speaker = CallSegment::Speaker;

fs::path testData(const std::string& relative) {
  // ctest names the source tree; run by hand, the program runs from the build folder.
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  return fs::path(root ? root : "..") / "kit/calls/test" / relative;
}
// value(): a missing fixture fails the test with a message, not a crash.
std::string reply(const std::string& name) { return readFile(testData("replies/" + name)).value(); }

// Lists folders as well as files, so an empty folder left behind is noticed too. Paths are
// relative to the root and sorted, as directory order is not fixed.
std::vector<std::string> allFiles(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(fs::relative(it->path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

class CallPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::getenv("TMPDIR");
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (before) savedTmp = before;
    // temp_directory_path() reads TMPDIR, so the pipeline's drafting folder lands in `tmp`, where
    // a test can look for leftovers.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    workspace.scaffold("tester");
    workspace.ensureSpace("client-a", "Client A", "client", CloudPolicy::redacted);
    // This address is also the participant of fixtureCall(), which is how the call resolves to
    // client-a without an override.
    SignalsStore(workspace).save({"client-a", {}, {}, {}, {"dana@client-a.com"}, 1.0});
    EgressGuard::setLedgerSink([this](const EgressAttempt& attempt) {
      ledger.record(attempt, *parseIso("2026-07-15T15:30:00Z"));
    });
  }
  void TearDown() override {
    // The sink captures this fixture, so it has to be cleared before the fixture is destroyed.
    EgressGuard::setLedgerSink({});
    // A variable that was not set before is removed again, since an empty TMPDIR is not the same
    // as none.
    if (savedTmp)
      setenv("TMPDIR", savedTmp->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // The demo video comes up in segment 1 as a request and in segment 2 as a promise, counting from
  // 0, which gives the segment lookup two candidates.
  CallSession fixtureCall() const {
    return CallSession{
        "com.google.Chrome",
        "Google Chrome",
        {"dana@client-a.com"},
        TranscriptBuffer(
            {{Speaker::me, "Thanks for making the time.", 0, 2.5},
             {Speaker::them, "Happy to. Can you send the demo video by Friday?", 3, 6.25},
             {Speaker::me, "Yes, I will send the demo video by Friday.", 7.0, 9.5},
             {Speaker::them, "Great, we will sign the statement of work.", 10, 12}}),
        "2026-07-15T15:04:50Z",
        "2026-07-15T15:20:00Z"};
  }
  std::vector<StoredCommitment> pending(const std::string& space) const {
    return PendingStore(workspace, std::make_shared<FileMemoryStore>(workspace)).list(space);
  }

  // Members are built in this order and destroyed in reverse: `workspace` needs `dir`, and
  // `ledger` needs `workspace`, so they must stay below what they use.
  test::TempDir tmp;
  std::optional<std::string> savedTmp;
  test::TempDir dir;
  Workspace workspace{dir.path()};
  EgressLedger ledger{workspace, crypto::Bytes(32, 7)};
  test::HostedModel model;
  ManualClock clock{*parseIso("2026-07-15T15:21:00Z")};
};

TEST_F(CallPipelineTest, AFinishedCallBecomesAStoredNote) {
  // Replies are queued in the order of the requests: extraction first, then the follow-up draft.
  model.reply(reply("client-a-extraction.json"));
  model.reply(reply("client-a-draft.txt"));
  const auto ingested = CallPipeline::ingest(fixtureCall(), SignalsStore(workspace).all(),
                                             std::nullopt, {"ask about the budget"}, workspace,
                                             model.provider(), "2026-07-15", clock);
  EXPECT_TRUE(ingested.extracted);
  EXPECT_EQ(ingested.staged, 2);
  EXPECT_EQ(ingested.reason, std::nullopt);

  CallHistoryStore history(workspace);
  history.record(CallRecord::make(fixtureCall(), ingested.artifact, true));
  const fs::path stored = history.dir() / "2026-07-15T15-04-50Z-client-a.json";
  ASSERT_TRUE(fs::exists(stored));
  // With this variable set, the golden file is rewritten from the current output before the
  // comparison, which then passes by itself. The changed file has to be read by a person before it
  // is kept.
  if (std::getenv("LUMO_WRITE_GOLDEN"))
    writeFileAtomically(testData("golden/2026-07-15T15-04-50Z-client-a.json"), *readFile(stored));
  EXPECT_EQ(readFile(stored), readFile(testData("golden/2026-07-15T15-04-50Z-client-a.json")));

  const auto queued = pending("client-a");
  ASSERT_EQ(queued.size(), 2u);
  for (const auto& item : queued) {
    EXPECT_EQ(item.originCallFile, "2026-07-15T15-04-50Z-client-a.json");
    EXPECT_NE(item.source, FactSource::call);  // only the artifact's copies are re-marked
  }
  // Segment 1 is the other side's request for the demo video; the operator's promise in segment 2
  // comes later, and the first match wins.
  EXPECT_EQ(queued[0].originSegmentIndex, 1);
  // Extraction queues commitments as pending and does not add them to the space's memory.
  EXPECT_TRUE(FileMemoryStore(workspace).commitments("client-a").empty());

  // One entry for each of the two requests, extraction and draft, both let through under the
  // redacted policy.
  const auto entries = ledger.entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_TRUE(e.allowed);
  EXPECT_EQ(entries[1].space, "client-a");  // the draft's request carries the space
  const auto users = model.userTexts();
  const auto systems = model.systemTexts();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_NE(users[0].find("TODAY IS"), std::string::npos);
  EXPECT_NE(users[0].find("you: "), std::string::npos);
  EXPECT_NE(users[0].find("them: "), std::string::npos);
  EXPECT_NE(systems[1].find("Write in English"), std::string::npos);
  EXPECT_TRUE(allFiles(tmp.path()).empty());  // the drafting folder is gone
}

TEST_F(CallPipelineTest, FailsClosedWithoutSendingAnything) {
  workspace.ensureSpace("sealed", "Sealed", "client", CloudPolicy::onDeviceOnly);
  auto call = fixtureCall();
  struct Case {
    const char* name;
    CallSession session;
    std::optional<std::string> override;
    bool provider;
    std::optional<std::string> space;
    const char* reason;
  };
  // With no participants there is no address to match the saved signal, so the call stays
  // unresolved unless an override names a space.
  auto nobody = call;
  nobody.participants.clear();
  // The cases follow the order of the gates. The escaping override is discarded as if none was
  // given, so it ends as unresolved. The sealed case keeps the client-a participant, which shows
  // that the override wins over the signals.
  const std::vector<Case> cases = {
      {"no provider, resolved", call, std::nullopt, false, "client-a",
       CallPipeline::noProviderReason},
      {"unresolved", nobody, std::nullopt, true, std::nullopt, CallPipeline::unresolvedReason},
      {"escaping override", nobody, "../x", true, std::nullopt, CallPipeline::unresolvedReason},
      {"sealed", call, "sealed", true, "sealed", CallPipeline::sealedReason},
  };
  for (const auto& c : cases) {
    const auto r = CallPipeline::ingest(
        c.session, SignalsStore(workspace).all(), c.override, {"my note", " "}, workspace,
        c.provider ? model.provider() : nullptr, "2026-07-15", clock);
    EXPECT_FALSE(r.extracted) << c.name;
    EXPECT_EQ(r.staged, 0) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
    EXPECT_EQ(r.artifact.spaceID, c.space) << c.name;
    EXPECT_EQ(r.artifact.summary, "") << c.name;
    EXPECT_FALSE(r.artifact.draftFollowUp) << c.name;
    // Two notes go in and one comes out, as the blank one is dropped; the operator's text survives
    // though nothing was extracted.
    ASSERT_EQ(r.artifact.fusedNotes.size(), 1u) << c.name;
    EXPECT_EQ(r.artifact.fusedNotes[0].text, "my note");
  }
  // Counted over the whole table: no case may reach the model, nor even leave an attempt in the
  // ledger.
  EXPECT_EQ(model.requestCount(), 0u);
  EXPECT_TRUE(ledger.entries().empty());
  // ingest() asks for a redacted space when it applies an override; a space that is already sealed
  // must not be loosened by that.
  EXPECT_EQ(workspace.cloudPolicy("sealed"), CloudPolicy::onDeviceOnly);
  // This is where "../x" would land if it were joined to the spaces folder.
  EXPECT_FALSE(fs::exists(workspace.spacesDir().parent_path() / "x"));
}

TEST_F(CallPipelineTest, ABadReplyStillGivesACountingSummaryAndALocalDraft) {
  // JSON that breaks off inside an array, so the extraction has nothing to parse.
  model.reply("{\"entities\": [");
  // Keeps whatever the failed extraction prints out of the test output; the text itself is not
  // checked.
  testing::internal::CaptureStderr();
  const auto r = CallPipeline::ingest(fixtureCall(), SignalsStore(workspace).all(), std::nullopt,
                                      {}, workspace, model.provider(), "2026-07-15", clock);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.extracted);
  EXPECT_EQ(r.staged, 0);
  EXPECT_EQ(r.artifact.spaceID, "client-a");
  EXPECT_EQ(r.artifact.summary, "Call with dana@client-a.com — 0 you owe, 0 they owe.");
  // No notes were passed in, so the single fused line comes from the artifact and is marked as ai.
  ASSERT_EQ(r.artifact.fusedNotes.size(), 1u);
  EXPECT_EQ(r.artifact.fusedNotes[0].origin, FusedLine::Origin::ai);
  EXPECT_FALSE(r.artifact.draftFollowUp);  // nothing owed, nothing to follow up
}

TEST(CallPipeline, DerivedSummary) {
  EXPECT_EQ(CallPipeline::derivedSummary({}, {}),
            "Call with the other party — 0 you owe, 0 they owe.");
  // The two values are the description and the direction; the count looks at the direction alone,
  // so listing the same item twice gives 2.
  StoredCommitment mine{"a", "i_owe"}, theirs{"b", "they_owe"};
  EXPECT_EQ(CallPipeline::derivedSummary({"Ana", "Lee"}, {mine, mine, theirs}),
            "Call with Ana, Lee — 2 you owe, 1 they owe.");
}

}  // namespace
}  // namespace lumo
