#include "app/platform/pulse/RecordingStreamWatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/platform/pulse/test/SoundServer.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Nobody asks the watch anything here: it must say of itself that a recording came or went,
// that the server went away, and that it found the server again once it was back.
TEST(RecordingStreamWatch, ReportsRecordingsAndFindsARestartedServerOnItsOwn) {
  test::TempDir tmp;
  auto server = std::make_unique<test::SoundServer>(tmp.path() / "pulse", test::callLayout());
  if (!server->ready()) GTEST_SKIP() << "pulseaudio does not start here";
  RecordingStreamWatch watch(server->server());
  std::atomic<int> reports{0};
  watch.setOnChange([&] { ++reports; });
  ASSERT_TRUE(waitFor([&] { return watch.generation().has_value(); }, std::chrono::seconds(20)));

  for (int round = 0; round < 2; ++round) {
    const int before = reports.load();
    const auto generation = *watch.generation();
    {
      test::ChildProgram recorder(
          {"pacat", "-r", "-s", server->server(), "-d", "lumo_mic", "/dev/null"});
      ASSERT_TRUE(waitFor([&] { return reports.load() > before; }, std::chrono::seconds(20)))
          << "round " << round;
      EXPECT_NE(watch.generation(), generation);
    }
    server.reset();  // killed: the subscription is gone and so is anything listed under it
    ASSERT_TRUE(waitFor([&] { return !watch.generation(); }, std::chrono::seconds(20)));
    EXPECT_GT(reports.load(), before + 1);  // the recording's start, then the loss
    const int lost = reports.load();
    // Away for a while: the watch keeps trying, further apart, without anyone asking.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    server = std::make_unique<test::SoundServer>(tmp.path() / "pulse", test::callLayout());
    ASSERT_TRUE(server->ready());
    ASSERT_TRUE(waitFor([&] { return reports.load() > lost; }, std::chrono::seconds(40)))
        << "round " << round;
    EXPECT_TRUE(watch.generation().has_value());
  }
  watch.setOnChange(nullptr);
  const int last = reports.load();
  server->pactl("set-default-source lumo_speakers.monitor");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(reports.load(), last);  // no call after it was cleared
}

// With no server, the watch does not try again and again: it waits for the server's socket
// (and its folder) to appear, and follows the server that made it.
TEST(RecordingStreamWatch, AwayItWaitsForTheServersSocketNotATimer) {
  test::TempDir tmp;
  const auto folder = tmp.path() / "pulse";
  RecordingStreamWatch watch("unix:" + (folder / "native").string());
  ASSERT_TRUE(watch.running());
  std::this_thread::sleep_for(std::chrono::seconds(5));  // a timer would have tried 3 times
  EXPECT_EQ(watch.attempts(), 1u);
  EXPECT_FALSE(watch.generation().has_value());

  test::SoundServer server(folder, test::callLayout());
  if (!server.ready()) GTEST_SKIP() << "pulseaudio does not start here";
  ASSERT_TRUE(waitFor([&] { return watch.generation().has_value(); }, std::chrono::seconds(20)));
  // The first try, then the one the socket woke (and one more should it come a moment
  // before the server listened on it).
  EXPECT_LE(watch.attempts(), 3u);
}

}  // namespace
}  // namespace lumo
