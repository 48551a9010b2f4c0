#include "kit/extraction/Consolidation.hpp"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/spaces/ResolveTrace.hpp"

#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/Soak.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

const TimePoint kNow = *parseIso("2026-12-09T10:00:00Z");

Observation run(std::optional<std::string> space, std::string appName, std::string at,
                std::string until) {
  Observation o;
  o.at = std::move(at);
  o.until = std::move(until);
  o.space = std::move(space);
  o.app = "app." + appName;
  o.appName = std::move(appName);
  o.n = 12;
  return o;
}

StoredCommitment staged(const std::string& description, std::optional<std::string> observedAt) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "journal:2026-11-01";
  c.observedAt = std::move(observedAt);
  return c;
}

std::string traceLine(const std::string& at) {
  return R"({"app":"org.mozilla.firefox","at":")" + at +
         R"(","outcome":"neutral","scores":[],"title":"x"})";
}

// Runs the body with TZ set, restoring the previous zone afterwards.
using ZoneGuard = test::ScopedTimeZone;

class ConsolidationTest : public ::testing::Test {
 protected:
  void SetUp() override { DayJournal::clearDayCache(); }
  void TearDown() override { DayJournal::clearDayCache(); }

  fs::path agent(const std::string& name) const { return workspace.agentDir() / name; }
  std::vector<std::string> descriptions(const PendingStore::Scope& scope) const {
    std::vector<std::string> out;
    for (const auto& c : pending.list(scope)) out.push_back(c.description);
    return out;
  }

  test::TempDir dir;
  Workspace workspace{dir.path()};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  PendingStore pending{workspace, store};
  Consolidation::NoDraftExpiry noDrafts;
};

TEST_F(ConsolidationTest, AFreshReportRenders) {
  EXPECT_EQ(Consolidation::Report{}.render(),
            "consolidation: 0 digests, 0 pending expired, 0 journal days expired, 0 traces "
            "expired, 0 logs rotated, 0 drafts expired");
}

TEST_F(ConsolidationTest, APassExpiresExactlyTheAgedItemsInFarTimeZones) {
  for (const char* zone : {"Pacific/Kiritimati", "Pacific/Honolulu"}) {
    SCOPED_TRACE(zone);
    ZoneGuard tz(zone);
    fs::remove_all(dir.path() / "agent");
    fs::remove_all(dir.path() / "spaces");
    DayJournal::clearDayCache();

    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    pending.stage("acme",
                  {staged("old", "2026-11-08T09:59:59Z"), staged("fresh", "2026-11-09T10:00:00Z"),
                   staged("fraction", "2026-01-01T00:00:00.5Z"), staged("garbage", "last week"),
                   staged("undated", std::nullopt)});
    pending.stage(std::nullopt, {staged("global old", "2026-10-01T00:00:00+02:00")});
    // A folder without SPACE.md is no space: its queue is left alone.
    writeFileAtomically(
        workspace.spacesDir() / "loose" / "pending.json",
        toPrettyJson(Json::array({Json(staged("loose old", "2020-01-01T00:00:00Z"))})));

    for (const auto& journal : {DayJournal(workspace), DayJournal(workspace.promiseJournalDir())}) {
      journal.append(run("acme", "Mail", "2026-11-08T09:00:00Z", "2026-11-08T09:01:00Z"),
                     "2026-11-08");
      journal.append(run("acme", "Mail", "2026-11-09T09:00:00Z", "2026-11-09T09:01:00Z"),
                     "2026-11-09");
    }
    DayJournal(workspace).append(
        run("acme", "Mail", "2026-12-09T08:00:00Z", "2026-12-09T08:05:00Z"), "2026-12-09");
    appendLine(agent("trace.jsonl"), traceLine("2026-11-25T00:00:00Z"));
    appendLine(agent("trace.jsonl"), traceLine("2026-11-24T23:59:59Z"));
    appendLine(agent("trace.jsonl"), "{\"not\":\"a trace\"}");
    appendLine(agent("trace.jsonl"), traceLine("2026"));
    writeFileAtomically(agent("sight.log"),
                        "2026-12-01T00:00:00Z\tone\n2026-12-02T00:00:00Z\ttwo\n"
                        "2026-12-03T00:00:00Z\tthr\n");
    writeFileAtomically(agent("insert-log.tsv"), std::string(40, 'x'));

    const RetentionConfig config{30, 14, 90, 30, 60, 60};
    const auto report = Consolidation::run(workspace, store, kNow, config, noDrafts);
    EXPECT_EQ(report, (Consolidation::Report{2, 2, 2, 2, 1, 0}));

    EXPECT_EQ(descriptions("acme"),
              (std::vector<std::string>{"fresh", "fraction", "garbage", "undated"}));
    EXPECT_TRUE(descriptions(std::nullopt).empty());
    EXPECT_EQ(pending.list("loose").size(), 1u);
    for (const auto& journal : {DayJournal(workspace), DayJournal(workspace.promiseJournalDir())})
      EXPECT_EQ(journal.days().front(), "2026-11-09");
    EXPECT_EQ(readFile(agent("trace.jsonl")),
              traceLine("2026-11-25T00:00:00Z") + "\n{\"not\":\"a trace\"}\n");
    EXPECT_EQ(readFile(agent("sight.log")), "2026-12-03T00:00:00Z\tthr\n");
    EXPECT_EQ(readFile(agent("insert-log.tsv")), std::string(40, 'x'));

    const auto daily = readJsonFile(agent("digests/2026-12-09.json"));
    ASSERT_TRUE(daily.ok());
    EXPECT_EQ(daily.value.get<Consolidation::DailyDigest>().totalRuns, 1);
    const auto weekly = readJsonFile(agent("digests/week-2026-12-09.json"));
    ASSERT_TRUE(weekly.ok());
    EXPECT_EQ(weekly.value.get<Consolidation::WeeklyRollup>().days,
              std::vector<std::string>{"2026-12-09"});
  }
}

TEST_F(ConsolidationTest, RetentionFallsBackToDefaultsAndOffSwitchesSkipSteps) {
  DayJournal(workspace).append(run("acme", "Mail", "2026-11-01T09:00:00Z", "2026-11-01T09:01:00Z"),
                               "2026-11-01");
  DayJournal(workspace).append(run("acme", "Mail", "2026-11-20T09:00:00Z", "2026-11-20T09:01:00Z"),
                               "2026-11-20");
  // Only one key: the whole file falls back to the defaults (30 days kept).
  writeFileAtomically(agent("retention.json"), R"({"rawJournalDays": 7})");
  EXPECT_EQ(Consolidation::run(workspace, store, kNow, std::nullopt, noDrafts).journalDaysExpired,
            1);
  EXPECT_EQ(DayJournal(workspace).days().front(), "2026-11-20");

  // Counts of zero or below, and huge ones, switch a step off or keep everything.
  struct Drafts : Consolidation::DraftExpiring {
    std::vector<TimePoint> asked;
    long long expire(TimePoint olderThan) override {
      asked.push_back(olderThan);
      return 3;
    }
  } drafts;
  for (long long days : {0LL, -5LL, 9'000'000'000'000'000'000LL}) {
    const RetentionConfig config{days, days, days, days, days, days};
    const auto report = Consolidation::run(workspace, store, kNow, config, drafts);
    EXPECT_EQ(report, (Consolidation::Report{2, 0, 0, 0, 0, 3})) << days;
  }
  ASSERT_EQ(drafts.asked.size(), 3u);
  EXPECT_EQ(drafts.asked[0], kNow);
  EXPECT_GT(drafts.asked[1], kNow);
  EXPECT_EQ(DayJournal(workspace).days().size(), 1u);
}

TEST_F(ConsolidationTest, RotateLogKeepsTheTailFromALineStart) {
  struct Case {
    std::string name, bytes;
    long long max;
    bool rotated;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"exactly the limit", "aaaa\nbbbb\n", 10, false, "aaaa\nbbbb\n"},
      {"one over", "aaaa\nbbbbb\n", 10, true, ""},  // tail "bbbb\n": its only feed is last
      {"a line start in the tail", "aaaaaaaa\nbb\ncc\n", 12, true, "cc\n"},
      {"no line feed in the tail", "aaaa\nbbbbbbbbbbbbb", 10, true, "bbbbb"},
      {"switched off", "aaaa\nbbbbbbbbbbbbb", 0, false, "aaaa\nbbbbbbbbbbbbb"},
  };
  for (const auto& c : cases) {
    const auto log = agent("sight.log");
    writeFileAtomically(log, c.bytes);
    EXPECT_EQ(Consolidation::rotateLog(log, c.max), c.rotated) << c.name;
    EXPECT_EQ(readFile(log), c.after) << c.name;
  }
  EXPECT_FALSE(Consolidation::rotateLog(agent("missing.log"), 1));
}

// appendLogLine keeps the log open between lines and a rotation in another process renames
// a cut copy over it: a line must land in the file the path names, never in the replaced
// one, and none is split.
TEST_F(ConsolidationTest, LinesAppendedDuringRotationsLandInTheCurrentLog) {
  const auto log = agent("sight.log");
  const auto stop = agent("stop");
  Consolidation::appendLogLine(log, "0");
  test::Children rotator(1, [&](int) {
    while (!std::filesystem::exists(stop)) Consolidation::rotateLog(log, 1500);
    return true;
  });
  const int kLines = test::soakRounds(200) * 100;
  for (int i = 1; i <= kLines; ++i) Consolidation::appendLogLine(log, std::to_string(i));
  writeFileAtomically(stop, "");
  ASSERT_TRUE(rotator.succeeded());

  // A rotation keeps a tail of whole lines, so what is left runs without a gap to the last.
  const auto lines = text::split(readFile(log).value_or(""), "\n", true);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(lines.size(), static_cast<std::size_t>(kLines)) << "no rotation ran";
  for (std::size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ(lines[i], std::to_string(kLines - static_cast<int>(lines.size() - 1 - i))) << i;
}

// One bad byte costs its own line: the line is kept as it is and the rest still expires
// (a single byte that was not UTF-8 stopped the log's expiry for good).
TEST_F(ConsolidationTest, ABadTraceLineCostsOnlyItself) {
  const auto trace = agent("trace.jsonl");
  writeFileAtomically(trace, traceLine("2020-01-01T00:00:00Z") + "\n\xff\n" +
                                 traceLine("2026-12-08T00:00:00Z") + "\n");
  EXPECT_EQ(Consolidation::expireTraces(workspace, kNow, 14), 1);
  EXPECT_EQ(readFile(trace), "\xff\n" + traceLine("2026-12-08T00:00:00Z") + "\n");

  // A torn last line and blank lines are kept as they are.
  const std::string torn = traceLine("2020-01-01T00:00:00Z") + "\n\n" +
                           traceLine("2026-12-08T00:00:00Z") + "\n{\"app\":\"x\",\"at";
  writeFileAtomically(trace, torn);
  EXPECT_EQ(Consolidation::expireTraces(workspace, kNow, 14), 1);
  EXPECT_EQ(readFile(trace), "\n" + traceLine("2026-12-08T00:00:00Z") + "\n{\"app\":\"x\",\"at");
}

TEST_F(ConsolidationTest, TraceExpiryNeverLosesALineAppendedMeanwhile) {
  const TraceLog log(workspace);
  ResolveTrace fresh;
  fresh.at = "2026-12-09T09:00:00Z";
  fresh.app = "org.mozilla.firefox";
  fresh.outcome = "neutral";
  ResolveTrace stale = fresh;
  stale.at = "2020-01-01T00:00:00Z";
  // Every append brings a stale line too, so each expiry rewrites the file while the
  // appender is at work.
  const int kAppends = test::soakRounds(300);
  std::atomic<bool> done = false;
  std::thread appender([&] {
    for (int i = 0; i < kAppends; ++i) {
      log.append(stale);
      log.append(fresh);
    }
    done = true;
  });
  long long expired = 0;
  while (!done) expired += Consolidation::expireTraces(workspace, kNow, 14);
  appender.join();
  expired += Consolidation::expireTraces(workspace, kNow, 14);
  EXPECT_EQ(expired, kAppends);
  EXPECT_EQ(log.tail(10 * kAppends).size(), static_cast<std::size_t>(kAppends));
}

TEST_F(ConsolidationTest, AnUnwritableDigestsFolderStillCountsAndGoesOn) {
  writeFileAtomically(agent("digests"), "a file where the folder goes");
  pending.stage(std::nullopt, {staged("global old", "2026-10-01T00:00:00Z")});
  testing::internal::CaptureStdout();
  const auto report = Consolidation::run(workspace, store, kNow, std::nullopt, noDrafts);
  const std::string logged = testing::internal::GetCapturedStdout();
  EXPECT_EQ(report.digestsWritten, 2);
  EXPECT_EQ(report.pendingExpired, 1);
  EXPECT_NE(logged.find("digest not written"), std::string::npos);
}

TEST_F(ConsolidationTest, DigestsCountRunsPerSpace) {
  const std::vector<Observation> day = {
      run("acme", "Mail", "2026-07-06T09:00:00Z", "2026-07-06T09:10:00Z"),
      run(std::nullopt, "Files", "2026-07-06T09:11:00Z", "2026-07-06T09:12:00Z"),
      run("acme", "Safari", "2026-07-06T08:00:00Z", "2026-07-06T08:30:00Z"),
      run(std::nullopt, "Files", "2026-07-06T09:13:00Z", "2026-07-06T09:14:00Z"),
      run("acme", "Mail", "2026-07-06T10:00:00Z", "2026-07-06T10:05:00Z"),
  };
  const auto digest = Consolidation::digest(day, "2026-07-06");
  EXPECT_EQ(
      digest,
      (Consolidation::DailyDigest{
          "2026-07-06",
          5,
          2,
          {{"acme", 3, {"Mail", "Safari"}, "2026-07-06T08:00:00Z", "2026-07-06T10:05:00Z"}}}));
  EXPECT_EQ(toPrettyJson(Json(digest.spaces[0])),
            "{\n  \"apps\": [\n    \"Mail\",\n    \"Safari\"\n  ],\n  \"firstSeen\": "
            "\"2026-07-06T08:00:00Z\",\n  \"lastSeen\": \"2026-07-06T10:05:00Z\",\n  \"runs\": "
            "3,\n  \"space\": \"acme\"\n}");
}

TEST_F(ConsolidationTest, TheWeekMergesSevenUtcDays) {
  EXPECT_EQ(Consolidation::weekDays("2027-01-03"),
            (std::vector<std::string>{"2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31",
                                      "2027-01-01", "2027-01-02", "2027-01-03"}));
  EXPECT_EQ(Consolidation::weekDays("soon"), std::vector<std::string>{"soon"});

  const DayJournal journal(workspace);
  journal.append(run("acme", "Mail", "2026-12-28T09:00:00Z", "2026-12-28T09:10:00Z"), "2026-12-28");
  journal.append(run("beta", "Files", "2026-12-28T09:00:00Z", "2026-12-28T09:10:00Z"),
                 "2026-12-28");
  journal.append(run("acme", "Safari", "2026-12-30T07:00:00Z", "2026-12-30T11:00:00Z"),
                 "2026-12-30");
  journal.append(run(std::nullopt, "Files", "2027-01-04T07:00:00Z", "2027-01-04T07:01:00Z"),
                 "2027-01-04");
  const auto week = Consolidation::weeklyRollup(workspace, "2027-01-03");
  EXPECT_EQ(week.days, (std::vector<std::string>{"2026-12-28", "2026-12-30"}));
  EXPECT_EQ(week.totalRuns, 3);
  ASSERT_EQ(week.spaces.size(), 2u);
  EXPECT_EQ(week.spaces[0],
            (Consolidation::SpaceDigest{
                "acme", 2, {"Mail", "Safari"}, "2026-12-28T09:00:00Z", "2026-12-30T11:00:00Z"}));
  EXPECT_EQ(week.spaces[1].space, "beta");
  EXPECT_EQ(Consolidation::weeklyRollup(workspace, "soon").totalRuns, 0);
}

}  // namespace
}  // namespace lumo
