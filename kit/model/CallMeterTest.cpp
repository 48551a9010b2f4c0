/*
 * Checks the daily call counter through its file: counting, dropping old days, alert levels,
 * damaged files and several meters at once. Most tests write through one meter and read through a
 * newly built one, so what they compare is the state on disk. Days are passed as fixed keys, which
 * keeps the results independent of the clock.
 */
#include "kit/model/CallMeter.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/base/test/Watchdog.hpp"

namespace lumo {
namespace {

using Level = CallMeter::BudgetAlertLevel;

// Gives each test its own directory and a meter path inside it.
class CallMeterTest : public ::testing::Test {
 protected:
  // The two folders in between do not exist at first, so the first recording also has to create
  // them.
  std::filesystem::path file() const { return dir / "lumo" / "agent" / "call-meter.json"; }
  test::TempDir dir;
};

TEST_F(CallMeterTest, CountsPerDayAndPersistsCompactly) {
  CallMeter meter(file());
  for (int i = 0; i < 3; ++i) meter.record("2026-07-02");
  EXPECT_EQ(meter.todayCount("2026-07-02"), 3);
  EXPECT_FALSE(meter.overCap("2026-07-02"));
  EXPECT_EQ(CallMeter(file()).todayCount("2026-07-02"), 3);
  EXPECT_EQ(readFile(file()), "{\"2026-07-02\":3}");

  // 399 is the last count under the cap of 400; the single call after it reaches the cap, and
  // reaching it is already enough for `overCap`.
  meter.record("2026-07-03", 399);
  EXPECT_FALSE(meter.overCap("2026-07-03"));
  meter.record("2026-07-03");
  EXPECT_TRUE(meter.overCap("2026-07-03"));
}

TEST_F(CallMeterTest, KeepsTheSevenLatestDays) {
  Json eight = Json::object();
  // Six days of June and two of July make eight, one more than is kept. The record below adds to a
  // day already present, so there are still eight keys and the oldest, 06-25, is dropped.
  for (int day = 25; day <= 30; ++day) eight["2026-06-" + std::to_string(day)] = 1;
  eight["2026-07-01"] = 1;
  eight["2026-07-02"] = 1;
  writeFileAtomically(file(), eight.dump());
  CallMeter meter(file());
  EXPECT_EQ(meter.record("2026-07-02"), 2);
  const auto counts = CallMeter(file()).counts();
  EXPECT_EQ(counts.size(), 7u);
  EXPECT_FALSE(counts.count("2026-06-25"));
  EXPECT_EQ(counts.at("2026-06-26"), 1);

  // A clock set back: the day recorded is older than the seven kept. It stays, so the cap
  // still holds on that day; the oldest of the others makes room.
  EXPECT_EQ(meter.record("2026-06-01"), 1);
  EXPECT_EQ(CallMeter(file()).counts().size(), 7u);
  EXPECT_EQ(CallMeter(file()).todayCount("2026-06-01"), 1);
  EXPECT_FALSE(CallMeter(file()).counts().count("2026-06-26"));
  // The day holds 1 from the call above, so 399 more bring it to exactly 400. Had the day been
  // dropped, the count would stop at 399 and the cap would not hold.
  meter.record("2026-06-01", 399);
  EXPECT_TRUE(CallMeter(file()).overCap("2026-06-01"));
  // Back to the right date: the stray day is the oldest and leaves first.
  meter.record("2026-07-03");
  EXPECT_FALSE(CallMeter(file()).counts().count("2026-06-01"));
  EXPECT_EQ(CallMeter(file()).counts().size(), 7u);
}

TEST_F(CallMeterTest, AnnouncesALevelOnlyWhenItRises) {
  struct Case {
    std::int64_t before;
    std::int64_t units;
    CallMeter::BudgetAlert alert;
  };
  // An alert is new only if the level after the recording is above the level before it. 199 + 1
  // rises to warning; 200 + 1 stays there and is not announced again.
  const std::vector<Case> cases = {
      {0, 1, {Level::none, 1, 400, false}},          {199, 1, {Level::warning, 200, 400, true}},
      {200, 1, {Level::warning, 201, 400, false}},   {319, 1, {Level::critical, 320, 400, true}},
      {399, 1, {Level::exceeded, 400, 400, true}},   {400, 1, {Level::exceeded, 401, 400, false}},
      {150, 250, {Level::exceeded, 400, 400, true}},  // two levels at once: one alert
  };
  for (const auto& c : cases) {
    // Each case starts from no file, so `before` is the day's whole count.
    std::filesystem::remove(file());
    CallMeter meter(file());
    if (c.before > 0) meter.record("2026-07-02", c.before);
    EXPECT_EQ(meter.recordAndAlert("2026-07-02", c.units), c.alert) << c.before << "+" << c.units;
  }
}

TEST(CallMeterLevels, GradesAnyCountAgainstAnyCap) {
  struct Case {
    std::int64_t count, cap;
    Level level;
  };
  // With a cap of 0 no share can be worked out: a count of 0 has no level and anything above it is
  // exceeded. The limits themselves belong to the higher level, as 8 of 10 is already critical.
  const std::vector<Case> cases = {
      {0, 0, Level::none},     {1, 0, Level::exceeded}, {8, 10, Level::critical},
      {5, 10, Level::warning}, {4, 10, Level::none},    {10, 10, Level::exceeded},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CallMeter::alertLevel(c.count, c.cap), c.level) << c.count << "/" << c.cap;
  EXPECT_EQ(description(Level::critical), "critical (80%)");
  EXPECT_EQ(budgetAlertLevelFromRawValue(3), Level::exceeded);
  EXPECT_EQ(budgetAlertLevelFromRawValue(4), std::nullopt);
}

TEST_F(CallMeterTest, AMalformedFileReadsAsNoCountsAndIsKeptAside) {
  for (const std::string content :
       {"[1,2]", "\"text\"", "{\"2026-07-02\":\"3\"}", "{\"2026-07-02\":1.5}",
        "{\"2026-07-02\":18446744073709551615}", "not json", ""}) {
    // Clearing the folder also removes the copy set aside by the case before, so the count of one
    // below belongs to this case alone.
    std::filesystem::remove_all(file().parent_path());
    writeFileAtomically(file(), content);
    CallMeter meter(file());
    // Asking for the count leaves the damaged file where it is; it is moved aside only when the
    // next recording has to write.
    EXPECT_EQ(meter.todayCount("2026-07-02"), 0) << content;
    EXPECT_EQ(meter.record("2026-07-02"), 1) << content;
    EXPECT_EQ(readFile(file()), "{\"2026-07-02\":1}") << content;
    int setAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos) ++setAside;
    }
    EXPECT_EQ(setAside, 1) << content;
  }
}

TEST_F(CallMeterTest, ACountAtTheTopOfTheRangeStaysOverTheCap) {
  // This is INT64_MAX, the largest count that is still accepted. Adding one stays at that value
  // instead of wrapping to a negative number, which would fall below the cap.
  writeFileAtomically(file(), "{\"2026-07-02\":9223372036854775807}");
  CallMeter meter(file());
  EXPECT_EQ(meter.record("2026-07-02"), INT64_MAX);
  EXPECT_TRUE(CallMeter(file()).overCap("2026-07-02"));
  EXPECT_EQ(meter.recordAndAlert("2026-07-02", 1).level, Level::exceeded);
}

TEST_F(CallMeterTest, AFifoOrDeviceInPlaceOfTheFileReadsAsNoCounts) {
  std::filesystem::create_directories(file().parent_path());
  // Opening a FIFO for reading normally blocks until a writer opens it, and here none ever does.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_TRUE(test::finishesInAChild([&] {
    return CallMeter(file()).todayCount("2026-07-02") == 0;
  })) << "a FIFO";
  std::filesystem::remove(file());
  // The link leads to a device that never reports an end, so reading it to the end would not
  // finish.
  std::filesystem::create_symlink("/dev/zero", file());
  EXPECT_TRUE(test::finishesInAChild([&] {
    return CallMeter(file()).todayCount("2026-07-02") == 0;
  })) << "an endless device";
}

TEST_F(CallMeterTest, MetersOverOneFileNeverLoseEachOthersCounts) {
  // Both created before either records, as parallel providers are.
  CallMeter a(file());
  CallMeter b(file());
  // Each of the four writers records this many times, so the totals below are multiples of it.
  const int each = test::soakRounds(25);
  std::thread ta([&] {
    for (int i = 0; i < each; ++i) a.record("2026-07-02");
  });
  std::thread tb([&] {
    for (int i = 0; i < each; ++i) b.record("2026-07-02");
  });
  ta.join();
  tb.join();
  // The two meters have separate mutexes, so only the lock on the file keeps their
  // read-modify-write steps apart. A lost update would leave the total below `2 * each`.
  EXPECT_EQ(a.todayCount("2026-07-02"), 2 * each);
  EXPECT_EQ(b.todayCount("2026-07-02"), 2 * each);

  // Two child processes add the same amount again, which takes the total to `4 * each`; a mutex in
  // one process's memory could not order their writes.
  EXPECT_TRUE(test::holdsInChildren(2, [&](int) {
    CallMeter mine(file());
    for (int i = 0; i < each; ++i) mine.record("2026-07-02");
    return true;
  }));
  EXPECT_EQ(CallMeter(file()).todayCount("2026-07-02"), 4 * each);
  EXPECT_EQ(a.todayCount("2026-07-02"), 4 * each) << "an older meter re-reads the file";
}

}  // namespace
}  // namespace lumo
