#include "app/calls/WhisperFetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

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

// The model arrives whole, and this process never maps the transfer's libraries.
TEST(WhisperFetch, DownloadsInACopyOfTheProgram) {
  test::TempDir dir;
  ScriptedModelServer server;
  ScriptedReply model;
  model.contentType = "application/octet-stream";
  model.body = std::string(1'200'000, 'w');
  server.enqueue(model);
  const WhisperModel::Source source{server.baseURL(), dir.path(), nullptr};

  ASSERT_TRUE(WhisperFetch::fetch(WhisperModel::Variant::tiny, source, LUMO_EXECUTABLE));
  EXPECT_EQ(contents(dir / "ggml-tiny.bin"), model.body);
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/resolve/main/ggml-tiny.bin");
  EXPECT_FALSE(libcurlMapped());

  // A failed download says so and leaves nothing behind.
  server.enqueue(ScriptedReply::withStatus(404, "no such file"));
  EXPECT_FALSE(WhisperFetch::fetch(WhisperModel::Variant::base, source, LUMO_EXECUTABLE));
  EXPECT_FALSE(fs::exists(dir / "ggml-base.bin"));
  EXPECT_FALSE(fs::exists(dir / "ggml-base.bin.part"));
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
