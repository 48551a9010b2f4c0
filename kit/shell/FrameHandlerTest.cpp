#include "kit/shell/FrameHandler.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/EgressGuard.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

using namespace std::chrono_literals;
using text::contains;
using text::endsWith;

SignalFrame browserFrame(std::string domain, std::string title, std::string text = "notes") {
  SignalFrame f;
  f.appBundleID = "firefox";
  f.appName = "Firefox";
  f.windowTitle = std::move(title);
  f.domain = std::move(domain);
  f.axText = std::move(text);
  return f;
}

// Answers nothing; only its name matters to the provider choice.
struct NamedProvider : ModelProvider {
  explicit NamedProvider(std::string n) : n_(std::move(n)) {}
  std::string name() const override { return n_; }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest&) override { throw std::runtime_error("offline"); }
  std::string n_;
};

GuardedProviders providersNamed(std::vector<std::string> names) {
  GuardedProviders out;
  for (auto& n : names) {
    out.push_back(std::make_shared<EgressGuard>(std::make_shared<NamedProvider>(n), Redactor(),
                                                n != "apple-fm"));
  }
  return out;
}

struct FrameHandlerTest : ::testing::Test {
  test::TempDir dir;
  Workspace workspace{dir.path()};
  ManualClock clock{*parseIso("2026-07-01T10:00:00Z")};
  bool blind = false;
  std::vector<std::pair<std::string, double>> cards;
  std::vector<std::optional<std::string>> promises;
  std::vector<std::string> logLines;
  std::optional<ScopedLogCapture> capture;
  std::unique_ptr<FrameHandler> handler;

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    workspace.scaffold("Ana");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    workspace.ensureSpace("beta", "Beta", "client", CloudPolicy::redacted);
    SignalsStore store(workspace);
    store.save({"acme", {"acme.com"}, {}, {}, {}, 1.0});
    store.save({"beta", {"beta.io"}, {"Beta plan"}, {}, {}, 1.0});
    capture.emplace([this](const std::string& line) { logLines.push_back(line); });
    handler = std::make_unique<FrameHandler>(workspace, DayJournal(workspace), hooks(), clock);
  }

  virtual FrameHandler::Hooks hooks() {
    FrameHandler::Hooks h;
    h.blinded = [this] { return blind; };
    h.providers = [] { return GuardedProviders{}; };
    h.presentWhisper = [this](const SwapPayload& s, double c, bool summoned) {
      EXPECT_FALSE(summoned);
      cards.emplace_back(s.spaceID, c);
    };
    h.watchPromise = [this](const std::optional<std::string>& s) { promises.push_back(s); };
    return h;
  }

  std::vector<Observation> journalDay(const std::string& day = "2026-07-01") {
    return DayJournal(workspace).day(day);
  }
  std::vector<ResolveTrace> traces() { return TraceLog(workspace).tail(100); }
};

TEST_F(FrameHandlerTest, BlindedChangesNothing) {
  blind = true;
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  handler->flushRun();
  EXPECT_TRUE(traces().empty());
  EXPECT_TRUE(journalDay().empty());
  EXPECT_TRUE(handler->prior().as<SwitchDecision::ColdStart>());
  EXPECT_FALSE(handler->currentSpace());
  EXPECT_TRUE(logLines.empty());
}

TEST_F(FrameHandlerTest, SameAttentionMergesUntilTheRunSpanThenANewRunStarts) {
  for (int i = 0; i < 7; ++i) {  // 0, 20, … 120 s
    handler->handle(browserFrame("acme.com", "Acme dashboard"));
    clock.advance(20s);
  }
  ASSERT_EQ(journalDay().size(), 1u);
  const auto run = journalDay()[0];
  EXPECT_EQ(run.n, 7);
  EXPECT_EQ(run.at, "2026-07-01T10:00:00Z");
  EXPECT_EQ(run.until, "2026-07-01T10:02:00Z");
  EXPECT_EQ(run.space, "acme");
  EXPECT_EQ(run.text, "notes");

  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  ASSERT_TRUE(handler->openRun());
  EXPECT_EQ(handler->openRun()->n, 1);
  handler->handle(browserFrame("acme.com", "Acme settings"));  // a new title closes it
  EXPECT_EQ(journalDay().size(), 2u);
  EXPECT_EQ(handler->openRun()->title, "Acme settings");
}

// A window left in front is handed on unchanged every tick: nothing is written for it
// while nothing moves (no trace line, no log line, no run closed for its age), and the
// run it keeps open still says how long the window was in front once something changes.
TEST_F(FrameHandlerTest, AFrameHandedOnAddsNoTraceWhileNothingMoves) {
  using Sample = FrameHandler::Sample;
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  ASSERT_EQ(traces().size(), 1u);
  const auto logged = logLines.size();
  for (int i = 0; i < 10; ++i) {  // ten minutes of the same window
    clock.advance(60s);
    handler->handle(browserFrame("acme.com", "Acme dashboard"), Sample::handedOn);
  }
  EXPECT_EQ(traces().size(), 1u);
  EXPECT_EQ(logLines.size(), logged);
  EXPECT_EQ(handler->currentSpace(), "acme");
  // The run is still closed for its age: a crash loses at most two minutes of it.
  const auto runs = journalDay();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs[0].at, "2026-07-01T10:00:00Z");
  EXPECT_EQ(runs[0].until, "2026-07-01T10:02:00Z");
  EXPECT_LE(runs.size(), 5u);

  // A decision that moves is traced even when handed on.
  const auto before = traces().size();
  handler->handle(browserFrame("beta.io", "Acme settings"), Sample::handedOn);
  EXPECT_EQ(traces().size(), before + 1);
  EXPECT_EQ(handler->currentSpace(), "beta");
}

TEST_F(FrameHandlerTest, AClockSetBackClosesTheRun) {
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  clock.advance(-3600s);
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  EXPECT_FALSE(handler->openRun());
  ASSERT_EQ(journalDay().size(), 1u);
  EXPECT_EQ(journalDay()[0].n, 2);
}

TEST_F(FrameHandlerTest, ARunIsFiledUnderTheLocalDayItStarted) {
  setenv("TZ", "America/St_Johns", 1);  // UTC−2:30 in July
  tzset();
  clock.set(*parseIso("2026-07-02T02:29:30Z"));  // 23:59:30 local on the 1st
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  clock.advance(60s);
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  handler->flushRun();
  EXPECT_EQ(journalDay("2026-07-01").size(), 1u);
  EXPECT_TRUE(journalDay("2026-07-02").empty());
}

TEST_F(FrameHandlerTest, UnresolvedFramesAreJournaledWithoutSpaceOrText) {
  handler->handle(browserFrame("elsewhere.org", "Some page"));
  handler->flushRun();
  ASSERT_EQ(journalDay().size(), 1u);
  EXPECT_FALSE(journalDay()[0].space);
  EXPECT_FALSE(journalDay()[0].text);
  EXPECT_EQ(journalDay()[0].title, "Some page");
}

TEST_F(FrameHandlerTest, ACardNeedsSomethingOwedOrLeftOff) {
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  EXPECT_TRUE(cards.empty());
  ASSERT_EQ(traces().size(), 1u);
  EXPECT_EQ(traces()[0].outcome, "switch");
  EXPECT_TRUE(
      endsWith(traces()[0].note.value_or(""), "card suppressed: nothing owed/left-off for acme"))
      << traces()[0].note.value_or("");

  StoredCommitment c;
  c.description = "send the deck";
  c.direction = "i_owe";
  FileMemoryStore(workspace).addCommitments("beta", {c});
  handler->handle(browserFrame("beta.io", "Beta plan"));
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].first, "beta");
  EXPECT_GE(cards[0].second, FrameHandler::cardFloor);
  EXPECT_EQ(handler->currentSpace(), "beta");
}

// Every file of the workspace and its bytes, to tell what a step wrote.
std::map<std::string, std::string> workspaceFiles(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[e.path().string()] = readFile(e.path()).value_or("");
  }
  return files;
}

// A window refused for privacy between two normal ones, titled so that it would match
// another space (with something owed there, so a switch would show a card): it changes
// no space, shows no card, leaves no trace line, and no line anywhere names that space.
TEST_F(FrameHandlerTest, ARefusedFrameFeedsNothing) {
  StoredCommitment owed;
  owed.description = "send the deck";
  owed.direction = "i_owe";
  FileMemoryStore(workspace).addCommitments("beta", {owed});
  struct Case {
    std::string name;
    SignalFrame frame;
  };
  std::vector<Case> cases;
  cases.push_back({"private window", browserFrame("beta.io", "Beta plan — Private Browsing")});
  cases.push_back({"private, no domain", browserFrame("",
                                                      "Beta plan — Mozilla Firefox Private "
                                                      "Browsing")});
  cases.push_back({"sealed domain", browserFrame("chase.com", "Beta plan statement")});
  SignalFrame keepass;
  keepass.appBundleID = "org.keepassxc.KeePassXC";
  keepass.appName = "KeePassXC";
  keepass.windowTitle = "Beta plan.kdbx";
  keepass.axText = "hunter2";
  cases.push_back({"sealed application", keepass});

  for (const auto& c : cases) {
    handler->handle(browserFrame("acme.com", "Acme dashboard"));
    ASSERT_EQ(handler->currentSpace(), "acme") << c.name;
    const auto before = workspaceFiles(dir.path());
    const auto tracesBefore = traces().size();
    logLines.clear();
    promises.clear();
    cards.clear();

    clock.advance(5s);
    handler->handle(c.frame);
    EXPECT_FALSE(handler->openRun()) << c.name;  // the run before it is closed
    EXPECT_EQ(handler->currentSpace(), "acme") << c.name;
    EXPECT_EQ(traces().size(), tracesBefore) << c.name;
    clock.advance(5s);
    handler->handle(browserFrame("acme.com", "Acme dashboard"));
    handler->flushRun();

    EXPECT_TRUE(cards.empty()) << c.name;
    EXPECT_EQ(promises, (std::vector<std::optional<std::string>>{"acme"})) << c.name;
    const auto after = traces();
    ASSERT_EQ(after.size(), tracesBefore + 1) << c.name;
    EXPECT_EQ(after.back().chosen, "acme") << c.name;
    EXPECT_NE(after.back().outcome, "switch") << c.name;
    for (const auto& line : logLines) {
      EXPECT_FALSE(contains(text::toLower(line), "beta")) << c.name << ": " << line;
      EXPECT_FALSE(contains(line, "KeePassXC")) << c.name << ": " << line;
    }
    for (const auto& [path, bytes] : workspaceFiles(dir.path())) {
      const auto was = before.find(path);
      if (was != before.end() && was->second == bytes) continue;
      EXPECT_FALSE(contains(text::toLower(bytes), "beta")) << c.name << " in " << path;
      EXPECT_FALSE(contains(bytes, "hunter2")) << c.name << " in " << path;
    }
  }
  for (const auto& o : journalDay()) EXPECT_EQ(o.title, "Acme dashboard");
}

// A stretch of refused frames is said once in the log, never with what the window was.
TEST_F(FrameHandlerTest, AStretchOfRefusedFramesIsSaidOnce) {
  for (int stretch = 0; stretch < 2; ++stretch) {
    logLines.clear();
    for (int i = 0; i < 5; ++i) handler->handle(browserFrame("", "Beta plan — Private Browsing"));
    EXPECT_EQ(logLines,
              std::vector<std::string>{"lumo ⟫ privacy: dropped frame before journaling — "
                                       "private window"});
    handler->handle(browserFrame("acme.com", "Acme dashboard"));
  }
}

TEST_F(FrameHandlerTest, TraceTitlesAreRedacted) {
  handler->handle(
      browserFrame("acme.com", "Key sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789"));
  ASSERT_EQ(traces().size(), 1u);
  EXPECT_FALSE(contains(traces()[0].title.value_or(""), "abcdefghijklmnop"));
  for (const auto& line : logLines) EXPECT_FALSE(contains(line, "abcdefghijklmnop")) << line;
}

// The trace file rests unsealed beside the sealed journal: it keeps when, which app and
// what was decided, never what was on screen or which stored token matched it.
TEST_F(FrameHandlerTest, TheTraceFileKeepsNoContent) {
  SignalFrame frame = browserFrame("beta.io", "Beta plan canary-title-7731");
  frame.filePath = "/home/ana/canary-path-7731.txt";
  handler->handle(frame);
  handler->handle(browserFrame("acme.com", "Acme dashboard"));
  const auto raw = readFile(workspace.agentDir() / "trace.jsonl").value_or("");
  for (const char* content : {"canary", "Beta plan", "beta.io", "acme.com", "Acme dashboard"})
    EXPECT_FALSE(contains(raw, content)) << content << " in " << raw;
  const auto kept = traces();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].app, frame.appBundleID);
  EXPECT_EQ(kept[0].chosen, "beta");
  EXPECT_EQ(kept[1].chosen, "acme");
  ASSERT_FALSE(kept[0].scores.empty());
  EXPECT_EQ(kept[0].scores[0].reasons[0].signal, "domain");
}

struct DistillTest : FrameHandlerTest {
  bool incremental = true;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> queued;
  int eyeRefreshes = 0;
  FrameHandler::Hooks hooks() override {
    auto h = FrameHandlerTest::hooks();
    h.incrementalEnabled = [this] { return incremental; };
    h.providers = [] { return providersNamed({"ollama", "apple-fm", "anthropic"}); };
    h.refreshEye = [this] { ++eyeRefreshes; };
    h.runAsync = [this](std::function<void()> work, std::function<void()> done) {
      queued.emplace_back(std::move(work), std::move(done));
    };
    return h;
  }
};

TEST_F(DistillTest, ClosedRunsAreCountedInFlightUntilTheDistillerReturns) {
  EXPECT_EQ(handler->liveModelProvider()->name(), "anthropic");
  handler->handle(browserFrame("elsewhere.org", "Some page"));
  handler->flushRun();
  EXPECT_EQ(handler->distillInFlight(), 1);
  ASSERT_EQ(queued.size(), 1u);
  queued.front().first();
  queued.front().second();
  EXPECT_EQ(handler->distillInFlight(), 0);

  incremental = false;
  handler->handle(browserFrame("elsewhere.org", "Some page"));
  handler->flushRun();
  EXPECT_EQ(handler->distillInFlight(), 0);
  EXPECT_EQ(queued.size(), 1u);
}

TEST_F(DistillTest, ADistillationEndingAfterTheHandlerIsGoneTouchesNothing) {
  handler->handle(browserFrame("elsewhere.org", "Some page"));
  handler->flushRun();
  handler.reset();
  const int before = eyeRefreshes;
  queued.front().second();
  EXPECT_EQ(eyeRefreshes, before);
}

TEST(FrameHandlerSeconds, SinceAStamp) {
  ManualClock clock{*parseIso("2026-07-01T10:02:00Z")};
  EXPECT_DOUBLE_EQ(FrameHandler::secondsSince("2026-07-01T10:00:00Z", clock), 120);
  EXPECT_DOUBLE_EQ(FrameHandler::secondsSince("not a time", clock), 0);
}

}  // namespace
}  // namespace lumo
