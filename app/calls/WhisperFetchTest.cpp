#include "app/calls/WhisperFetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "kit/base/test/TempDir.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

bool libcurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("/libcurl.so") != std::string::npos;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The model arrives whole from a slow server, its progress rising here as the copy reads
// it, and this process never maps the transfer's libraries.
TEST(WhisperFetch, DownloadsInACopyOfTheProgram) {
  test::TempDir dir;
  ScriptedModelServer server;
  ScriptedReply model;
  model.contentType = "application/octet-stream";
  model.body = std::string(3'000'000, 'w');
  model.paceBytes = 150'000;
  model.pause = std::chrono::milliseconds(20);
  server.enqueue(model);
  const WhisperModel::Source source{server.baseURL(), dir.path(), nullptr};

  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
  std::string why;
  ASSERT_TRUE(WhisperFetch::fetch(
      WhisperModel::Variant::tiny, source, LUMO_EXECUTABLE,
      [&seen](std::uint64_t received, std::optional<std::uint64_t> total) {
        seen.emplace_back(received, total);
      },
      &why))
      << why;
  EXPECT_EQ(contents(dir / "ggml-tiny.bin"), model.body);
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/resolve/main/ggml-tiny.bin");
  EXPECT_FALSE(libcurlMapped());
  ASSERT_GE(seen.size(), 3u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
  EXPECT_EQ(seen.back().first, model.body.size());
  for (const auto& [received, total] : seen) EXPECT_EQ(total, model.body.size());

  // A failed download says why and leaves nothing behind.
  server.enqueue(ScriptedReply::withStatus(404, "no such file"));
  EXPECT_FALSE(WhisperFetch::fetch(WhisperModel::Variant::base, source, LUMO_EXECUTABLE, {}, &why));
  EXPECT_NE(why.find("HTTP 404"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(dir / "ggml-base.bin"));
  EXPECT_FALSE(fs::exists(dir / "ggml-base.bin.part"));
}

// The copy starts with the environment every child gets: no model key.
TEST(WhisperFetch, TheCopyStartsWithoutTheModelKey) {
  test::TempDir dir;
  const fs::path program = dir / "copy.sh";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nenv > \"$LUMO_WHISPER_FETCH_DIR/env.txt\"\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  const char* was = std::getenv("ANTHROPIC_API_KEY");
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-canary-never-inherited", 1);
  const WhisperModel::Source source{"http://127.0.0.1:9", dir.path(), nullptr};
  const bool ran = WhisperFetch::fetch(WhisperModel::Variant::tiny, source, program);
  if (saved) {
    ::setenv("ANTHROPIC_API_KEY", saved->c_str(), 1);
  } else {
    ::unsetenv("ANTHROPIC_API_KEY");
  }
  ASSERT_TRUE(ran);
  const std::string env = contents(dir / "env.txt");
  EXPECT_EQ(env.find("sk-ant-canary"), std::string::npos) << env;
  EXPECT_EQ(env.find("ANTHROPIC_API_KEY"), std::string::npos) << env;
  EXPECT_NE(env.find("LUMO_WHISPER_FETCH=tiny"), std::string::npos) << env;
  EXPECT_NE(env.find("PATH="), std::string::npos) << env;
}

// Quitting the app ends a download still running instead of waiting for it; after the
// stop no copy starts.
TEST(WhisperFetch, StopEndsACopyStillDownloading) {
  test::TempDir dir;
  ScriptedModelServer server;
  ScriptedReply stalled;
  stalled.contentType = "application/octet-stream";
  stalled.body = std::string(1'200'000, 'w');
  stalled.stall = std::chrono::minutes(10);
  server.enqueue(stalled);
  const WhisperModel::Source source{server.baseURL(), dir.path(), nullptr};

  auto fetched = std::async(std::launch::async, [&source] {
    return WhisperFetch::fetch(WhisperModel::Variant::tiny, source, LUMO_EXECUTABLE);
  });
  for (int i = 0; i < 1200 && server.requestCount() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(server.requestCount(), 1u) << "the copy never asked for the model";
  WhisperFetch::stop();
  ASSERT_EQ(fetched.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_FALSE(fetched.get());
  EXPECT_FALSE(fs::exists(dir / "ggml-tiny.bin"));

  EXPECT_FALSE(WhisperFetch::fetch(WhisperModel::Variant::tiny, source, LUMO_EXECUTABLE));
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace lumo
