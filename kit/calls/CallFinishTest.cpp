/*
 * Runs finished calls through CallFinish against a recording host, a temporary workspace and a
 * scripted model server, then checks what was stored, shown and logged. A test hands over sessions
 * with finishCall or reroute, and run() drains the shared task runner while collecting stdout into
 * log. Assertions therefore belong after run(), except those about work still waiting. Results are
 * read back from three places: the history store on disk, the cards the host collected, and the
 * accumulated log text.
 */
#include "kit/calls/CallFinish.hpp"

#include <gtest/gtest.h>
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Speaker = CallSegment::Speaker;

// Stands in for the application around CallFinish. Answers come from public members that a test
// can change between steps, and the effects of finishing a call are recorded instead of shown. The
// date and clock are fixed, so results don't depend on when the test runs; 16:00 lies after the
// end of the calls used here.
class RecordingHost final : public CallHost {
 public:
  explicit RecordingHost(const fs::path& root) : workspace_(root) {}
  const Workspace& workspace() const override { return workspace_; }
  SettingsSnapshot settings() const override { return settings_; }
  ModelProviderPtr liveModelProvider() const override { return provider; }
  std::string today() const override { return "2026-07-15"; }
  TimePoint now() const override { return *parseIso("2026-07-15T16:00:00Z"); }
  std::vector<std::string> takeCallNotes(const std::string& startedAt) override {
    // operator[] yields an empty list for a start time without notes. The entry isn't erased, so
    // asking twice for the same start gives the same notes again.
    return notes[startedAt];
  }
  void endCallListening() override { ++ended; }
  void presentCallSummary(const CallSummaryRequest& request) override { cards.push_back(request); }
  std::optional<fs::path> callDumpRoot() const override { return dumps; }
  std::optional<fs::path> dumps;

  Workspace workspace_;
  SettingsSnapshot settings_;
  ModelProviderPtr provider;
  std::map<std::string, std::vector<std::string>> notes;
  std::vector<CallSummaryRequest> cards;
  int ended = 0;
};

// Builds a session whose lines alternate between speakers, beginning with me. Times are seconds
// from the start of this session: a line lasts 2 s and the next begins 3 s after it, so three
// lines start at 0, 3 and 6.
CallSession call(std::string start, std::string end, std::vector<std::string> people,
                 std::vector<std::string> said, std::string app = "us.zoom.xos") {
  CallSession s{std::move(app), "Zoom", std::move(people), {}, std::move(start), std::move(end)};
  double t = 0;
  for (auto& line : said) {
    // The parity is taken from the count before the append: 0 segments gives me, 1 gives them.
    s.transcript.append({s.transcript.segments.size() % 2 ? Speaker::them : Speaker::me,
                         std::move(line), t, t + 2});
    t += 3;
  }
  return s;
}

// Order of the members matters: host needs the path from dir, and finish is built on host and
// runner, so they must be constructed first and destroyed last.
class CallFinishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.workspace_.scaffold("tester");
    host.workspace_.ensureSpace("client-a", "Client A", "client", CloudPolicy::redacted);
    host.workspace_.ensureSpace("sealed", "Sealed", "client", CloudPolicy::onDeviceOnly);
    host.workspace_.ensureSpace("quillmar", "Quillmar", "client", CloudPolicy::redacted);
    // client-a and sealed are recognisable by a participant's address, while quillmar has a word
    // that has to turn up in the transcript. That lets a test pick how, or whether, a call
    // resolves through the people and lines it passes to call().
    SignalsStore(host.workspace_).save({"client-a", {}, {}, {}, {"dana@client-a.com"}, 1.0});
    SignalsStore(host.workspace_).save({"sealed", {}, {}, {}, {"sam@sealed.com"}, 1.0});
    SignalsStore(host.workspace_).save({"quillmar", {}, {"Quillmar"}, {}, {}, 1.0});
    host.provider = model.provider();
  }
  std::vector<CallRecord> history() const { return CallHistoryStore(host.workspace_).list(); }
  void run() {
    // Capture must be closed before the next one starts, so it is opened and read within one
    // run(). Appending keeps the output of earlier runs available to later searches.
    testing::internal::CaptureStdout();
    runner.runAll();
    log += testing::internal::GetCapturedStdout();
  }

  test::TempDir dir;
  RecordingHost host{dir.path()};
  test::HostedModel model;
  DeferredTaskRunner runner;
  CallFinish finish{host, runner};
  std::string log;
};

// The second call starts at 15:11:30, 90 s after the first ended at 15:10:00, which is under the
// two-minute limit for joining them.
TEST_F(CallFinishTest, ARejoinedCallBecomesOneRecordAndOneCard) {
  model.server.setFallback(ScriptedReply::messages(test::extractionReply("Client A", "")));
  host.notes["2026-07-15T15:00:00Z"] = {"first note", "  "};
  finish.finishCall(
      call("2026-07-15T15:00:00Z", "2026-07-15T15:10:00Z", {"dana@client-a.com"}, {"hello", "hi"}));
  run();
  finish.finishCall(call("2026-07-15T15:11:30Z", "2026-07-15T15:20:00Z", {"dana@client-a.com"},
                         {"back again", "yes"}));
  run();
  const auto records = history();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].startedAt, "2026-07-15T15:00:00Z");
  EXPECT_EQ(records[0].endedAt, "2026-07-15T15:20:00Z");
  EXPECT_EQ(records[0].segments.size(), 4u);
  // Segment times are rebased onto the first call's start: 15:11:30 is 11.5 minutes after
  // 15:00:00, so the third segment moves from 0 to 690 s.
  EXPECT_EQ(records[0].segments[2].tStart, 690);
  // There is a card for each finish; the second carries the joined transcript of four lines. Notes
  // reach the card unfiltered, including the blank one.
  ASSERT_EQ(host.cards.size(), 2u);
  EXPECT_EQ(host.cards[0].notes, (std::vector<std::string>{"first note", "  "}));
  EXPECT_EQ(host.cards[1].transcript.size(), 4u);
  EXPECT_EQ(host.ended, 2);
  EXPECT_NE(log.find("call: merged into the previous call (<2 min gap) — one logical call, 4 "
                     "segment(s) total"),
            std::string::npos);
  EXPECT_EQ(finish.lastCallSession()->startedAt, "2026-07-15T15:00:00Z");
}

TEST_F(CallFinishTest, PrivacyDecidesWhatLeavesAndWhatIsKept) {
  // The list holds a number beside the space id. The stray entry must not stop client-a from being
  // honoured.
  host.settings_[CallPrivacyConfig::noCaptureSpacesKey] = Json::parse(R"(["client-a", 1])");
  host.dumps = dir.path() / "dumps";
  // Folder names are the call's start with dashes for colons, followed by an application suffix.
  // This is how a dump is matched to its call.
  const auto dumpOf = [&](const std::string& name) {
    fs::create_directories(*host.dumps / name);
    writeFileAtomically(*host.dumps / name / "utt-1.wav", "RIFF");
  };
  dumpOf("2026-07-15T10-00-00Z-zoom");
  dumpOf("2026-07-15T11-00-00Z-slack");
  dumpOf("2026-07-15T12-00-00Z-discord");
  // The link shares its time prefix with the sealed call, so cleanup may come across it. Its
  // target holds a file that must survive, which shows that removal doesn't follow links out of
  // the dump folder. A symlink may be created before its target exists.
  fs::create_symlink(dir.path() / "outside", *host.dumps / "2026-07-15T11-00-00Z-link");
  fs::create_directories(dir.path() / "outside");
  writeFileAtomically(dir.path() / "outside" / "keep", "x");
  finish.finishCall(call("2026-07-15T10:00:00Z", "2026-07-15T10:05:00Z", {"dana@client-a.com"},
                         {"the budget is fine"}));
  finish.finishCall(call("2026-07-15T11:00:00Z", "2026-07-15T11:05:00Z", {"sam@sealed.com"},
                         {"secret plans"}, "com.slack"));
  // With no participants and no known word in the line, this call matches no space. The three
  // calls lie 55 minutes apart, so none of them are joined.
  finish.finishCall(call("2026-07-15T12:00:00Z", "2026-07-15T12:05:00Z", {},
                         {"small talk about lunch"}, "com.discord"));
  run();
  EXPECT_EQ(model.requestCount(), 0u) << "nothing may leave for these calls";
  std::map<std::string, CallRecord> byStart;
  // Keyed by start time so the checks don't depend on the order in which the store lists records.
  for (auto& r : history()) byStart.emplace(r.startedAt, r);
  ASSERT_EQ(byStart.size(), 3u);
  EXPECT_TRUE(byStart.at("2026-07-15T10:00:00Z").transcriptOmitted);  // no-capture mark
  EXPECT_TRUE(byStart.at("2026-07-15T11:00:00Z").transcriptOmitted);  // sealed space
  EXPECT_TRUE(byStart.at("2026-07-15T11:00:00Z").segments.empty());
  EXPECT_FALSE(byStart.at("2026-07-15T12:00:00Z").transcriptOmitted);  // unresolved keeps it
  EXPECT_FALSE(byStart.at("2026-07-15T12:00:00Z").resolved());
  EXPECT_TRUE(CallHistoryStore(host.workspace_).hasRecord("2026-07-15T12-00-00Z-unresolved.json"));
  // SetUp gave the host a provider, so this wording also covers a call for which the provider was
  // held back.
  EXPECT_NE(log.find("call: finished — 0 staged, extracted=false (no model provider — "
                     "extraction skipped)"),
            std::string::npos)
      << log;
  // Withheld transcripts leave no utterance dumps; a kept one keeps its own.
  EXPECT_FALSE(fs::exists(*host.dumps / "2026-07-15T10-00-00Z-zoom"));
  EXPECT_FALSE(fs::exists(*host.dumps / "2026-07-15T11-00-00Z-slack"));
  EXPECT_TRUE(fs::exists(*host.dumps / "2026-07-15T12-00-00Z-discord" / "utt-1.wav"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside" / "keep"));
  // The card of a withheld transcript still shows the call just finished.
  EXPECT_EQ(host.cards[1].transcript.size(), 1u);
}

TEST_F(CallFinishTest, AStrongSuggestionFilesTheCallAndRerouteReplacesIt) {
  model.server.setFallback(ScriptedReply::messages(test::extractionReply("Quillmar", "")));
  // No participants are given, so the transcript alone can point to quillmar. The two lines spell
  // it with different capitals, and both spellings should count.
  const auto c = call("2026-07-15T13:00:00Z", "2026-07-15T13:05:00Z", {},
                      {"Quillmar wants the proposal", "yes, quillmar needs it"});
  finish.finishCall(c);
  run();
  EXPECT_NE(log.find("call: unresolved — auto-suggested space from transcript: quillmar (4 "
                     "mention(s))"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("call: finished → quillmar (auto-suggested) — 0 staged, extracted=true"),
            std::string::npos)
      << log;
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].artifact.spaceID, "quillmar");

  // A reroute and a second reroute queued behind it run in order; one file stays.
  finish.reroute(c, {"n"}, "client-a");
  // newco isn't among the spaces made in SetUp, so this reroute also covers a destination that is
  // new. Both reroutes start from the same original session, not from the stored record.
  finish.reroute(c, {"n"}, "newco");
  EXPECT_TRUE(finish.busy());
  run();
  const auto records = history();
  // Were the earlier record left behind when the space changes, three would be listed here:
  // quillmar, client-a and newco.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].artifact.spaceID, "newco");
  ASSERT_EQ(host.cards.size(), 3u);
  EXPECT_EQ(host.cards[1].artifact.spaceID, "client-a");
  EXPECT_EQ(host.cards[2].artifact.spaceID, "newco");
  EXPECT_EQ(host.cards[2].captureHealth, std::nullopt);
  EXPECT_NE(log.find("call: re-routed → newco"), std::string::npos);
  EXPECT_EQ(finish.rerouteChoices().size(), 4u);  // the three spaces and the new one
}

}  // namespace
}  // namespace lumo
