/*
 * Drives MicHolders with recorded answers instead of a real desktop: others gets hand-made
 * streams, and sample polls a RecordedPlatform filled from each table row. Besides the returned
 * sample, the poll test checks how often the window in front was asked for.
 */
#include "kit/calls/MicHolders.hpp"

#include <gtest/gtest.h>

#include <map>

namespace lumo {
namespace {

// Recorded answers of a desktop and a sound server.
struct RecordedPlatform : ProbePlatform {
  std::optional<std::string> front;
  // Starts as a readable, empty list; nullopt would mean unreadable and make sample turn to
  // `running`.
  std::optional<std::vector<AudioInputClient>> clients = std::vector<AudioInputClient>{};
  bool running = false;
  std::map<std::string, std::string> binaries = {{"zoom", "us.zoom.Zoom"}};
  // Counts the queries, so a test can prove that none was made.
  int frontAsked = 0;
  std::optional<std::string> frontmostAppID() override {
    ++frontAsked;
    return front;
  }
  std::optional<std::vector<AudioInputClient>> inputClients() override { return clients; }
  bool defaultSourceRunning() override { return running; }
  int ownPid() override { return 100; }
  std::optional<std::string> appIDForBinary(const std::string& b) override {
    const auto it = binaries.find(b);
    return it == binaries.end() ? std::nullopt : std::optional(it->second);
  }
};

AudioInputClient client(int pid, std::optional<std::string> app = std::nullopt,
                        std::optional<std::string> binary = std::nullopt) {
  // The three flags are moduleOwned, onMonitor and corked, in declaration order; reordering the
  // struct's fields would silently change what this builds.
  return {pid, std::move(app), std::move(binary), false, false, false};
}

TEST(MicHolders, CountsOnlyOtherProgramsOnARealInput) {
  auto mine = client(100, "mx.tovel.lumo");
  auto monitor = client(7);
  monitor.onMonitor = true;
  auto corked = client(8);
  corked.corked = true;
  auto loopback = client(9);
  loopback.moduleOwned = true;
  // Each of the first four streams is excluded by one condition alone, so losing any one filter in
  // others would raise the size above 1.
  const auto others = MicHolders::others({mine, monitor, corked, loopback, client(10)}, 100);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].pid, 10);
  EXPECT_EQ(MicHolders::others({client(11, {}, {})}, 100).size(), 1u);
  AudioInputClient noPid;
  EXPECT_EQ(MicHolders::others({noPid}, 100).size(), 1u);  // an unknown owner is not us
}

TEST(MicHolders, SamplesAPoll) {
  struct Case {
    const char* name;
    std::optional<std::string> front;
    std::optional<std::vector<AudioInputClient>> clients;
    bool running;
    CallDetectorInputs expected;
  };
  auto mine = client(100);
  auto monitor = client(7, "org.gnome.SoundRecorder");
  monitor.onMonitor = true;
  // Rows with `running` true and a readable list still expect no activity: our own and monitor
  // streams are filtered out, and the default source is not consulted. With an editor in front and
  // a nameless holder, the input is active but no app is reported. The firefox holder shows that a
  // browser needs its window in front, while Slack and Zoom count by holding the microphone.
  const std::vector<Case> cases = {
      {"nothing", std::nullopt, std::vector<AudioInputClient>{}, false, {false, false, {}}},
      {"browser in front, someone recording",
       "firefox",
       std::vector{client(5)},
       false,
       {true, true, "firefox"}},
      {"editor in front", "org.gnome.TextEditor", std::vector{client(5)}, false, {false, true, {}}},
      {"our own capture", "firefox", std::vector{mine}, true, {false, false, {}}},
      {"a monitor recorder", "firefox", std::vector{monitor}, true, {false, false, {}}},
      {"native holder by id, hidden",
       "org.gnome.TextEditor",
       std::vector{client(5, "com.slack.Slack")},
       false,
       {true, true, "com.slack.Slack"}},
      {"native holder by binary",
       std::nullopt,
       std::vector{client(5, {}, "zoom")},
       false,
       {true, true, "us.zoom.Zoom"}},
      {"a browser holder is not in front",
       std::nullopt,
       std::vector{client(5, "firefox")},
       false,
       {false, true, {}}},
      {"list unreadable: the default source", "zoom", std::nullopt, true, {true, true, "zoom"}},
      {"list unreadable, idle", "zoom", std::nullopt, false, {false, false, {}}},
  };
  for (const auto& c : cases) {
    // A fresh platform per row keeps frontAsked starting at 0, which the exact count below relies
    // on.
    RecordedPlatform p;
    p.front = c.front;
    p.clients = c.clients;
    p.running = c.running;
    EXPECT_EQ(MicHolders::sample(p), c.expected) << c.name;
    // The window in front matters only while an input is in use.
    EXPECT_EQ(p.frontAsked, c.expected.inputDeviceActive ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace lumo
