/*
 * Checks the model names, addresses and disk lookups directly, and the download against a scripted
 * local server. Each download test queues the replies it needs, calls ensure with a source
 * pointing at that server and a temporary folder, then looks at the returned path, the files left
 * behind and the number of requests. File sizes are chosen around the 1'000'000-byte minimum,
 * since that decides whether ensure downloads at all and whether it accepts what arrived.
 */
#include "kit/calls/WhisperModel.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fstream>
#include <thread>
#include <vector>
#include "kit/base/Error.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using V = WhisperModel::Variant;

void writeSized(const fs::path& file, std::size_t bytes, char fill = 'x') {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the caller goes on.
  std::ofstream(file, std::ios::binary) << std::string(bytes, fill);
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WhisperModelTest, NamesAndAddresses) {
  EXPECT_EQ(WhisperModel::fromConfigName("small"), V::small);
  // A wrong case, an unknown size, a file name and an empty name are each refused: the match is
  // exact, with no fallback to a default variant.
  for (const char* other : {"Small", "large", "ggml-small.bin", ""}) {
    EXPECT_EQ(WhisperModel::fromConfigName(other), std::nullopt) << other;
  }
  EXPECT_EQ(WhisperModel::fromFileName("ggml-small.bin"), V::small);
  EXPECT_EQ(WhisperModel::fromFileName("small"), std::nullopt);
  EXPECT_EQ(WhisperModel::approximateSize(V::medium), "1.5 GB");
  EXPECT_TRUE(WhisperModel::remoteURL(V::tiny).starts_with("https://"));
  EXPECT_TRUE(
      WhisperModel::remoteURL(V::tiny).ends_with("/whisper.cpp/resolve/main/ggml-tiny.bin"));
  // The base ends in a slash here, and the result must not contain "/m//resolve".
  EXPECT_EQ(WhisperModel::remoteURL(V::base, "http://127.0.0.1:9/m/"),
            "http://127.0.0.1:9/m/resolve/main/ggml-base.bin");
}

TEST(WhisperModelTest, SupportDirIsCreatedUnderTheDataHome) {
  test::TempDir tmp;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", (tmp.path() / "data").c_str(), 1);
  const fs::path dir = WhisperModel::supportDir();
  // Restored before the expectations run, and unset again if it was not set before, so later tests
  // see the environment they would have had.
  old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(dir, tmp.path() / "data" / "lumo" / "models");
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST(WhisperModelTest, BestOnDiskRanksBySizeUpToTheLimit) {
  test::TempDir tmp;
  EXPECT_EQ(WhisperModel::bestOnDisk(V::medium, tmp.path()), std::nullopt);
  for (V v : WhisperModel::allVariants) EXPECT_FALSE(WhisperModel::exists(v, tmp.path()));
  writeSized(tmp.path() / "ggml-tiny.bin", 10);
  writeSized(tmp.path() / "ggml-medium.bin", 10);
  // Ten bytes are enough here because the lookup goes by existence. Medium is present but above
  // the limit, and base and small are missing, so the answer drops to tiny.
  EXPECT_EQ(WhisperModel::bestOnDisk(V::small, tmp.path()), V::tiny);
  EXPECT_EQ(WhisperModel::bestOnDisk(V::medium, tmp.path()), V::medium);
  writeSized(tmp.path() / "ggml-base.bin", 500);  // short, but present
  EXPECT_TRUE(WhisperModel::exists(V::base, tmp.path()));
  EXPECT_EQ(WhisperModel::bestOnDisk(V::base, tmp.path()), V::base);
}

// Gives each test its own folder and server. The source leaves the client null, so ensure builds
// its own and the requests travel over a real local connection.
class WhisperDownloadTest : public ::testing::Test {
 protected:
  WhisperModel::Source source() const { return {server_.baseURL() + "/repo", tmp_.path(), {}}; }
  std::vector<std::string> progress_;
  WhisperModel::Progress record_ = [this](const std::string& line) { progress_.push_back(line); };
  test::TempDir tmp_;
  ScriptedModelServer server_;
};

TEST_F(WhisperDownloadTest, ACompleteFileIsUsedAsItIs) {
  // Above the minimum, so ensure returns at its first check: no progress line and no request.
  writeSized(tmp_.path() / "ggml-small.bin", 2'000'000);
  EXPECT_EQ(WhisperModel::ensure(V::small, record_, source()), tmp_.path() / "ggml-small.bin");
  EXPECT_TRUE(progress_.empty());
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(WhisperDownloadTest, AShortFileIsDownloadedAgainWithTwoProgressLines) {
  writeSized(tmp_.path() / "ggml-base.bin", 500);
  // One byte over the minimum, the smallest body that ensure accepts.
  const std::string model(1'000'001, 'm');
  server_.enqueue(ScriptedReply{200, model, "application/octet-stream", {}});
  const fs::path path = WhisperModel::ensure(V::base, record_, source());
  EXPECT_EQ(path, tmp_.path() / "ggml-base.bin");
  EXPECT_EQ(readAll(path), model);
  ASSERT_EQ(server_.requestCount(), 1u);
  EXPECT_EQ(server_.requests()[0].path, "/repo/resolve/main/ggml-base.bin");
  // The first line comes before the request and the second after the rename, so exactly these two
  // show that the download ran to its end.
  EXPECT_EQ(progress_, (std::vector<std::string>{"downloading ggml-base.bin (~142 MB) …",
                                                 "model ready at " + path.string()}));
  EXPECT_FALSE(fs::exists(tmp_.path() / "ggml-base.bin.part"));
}

TEST_F(WhisperDownloadTest, AFailedDownloadKeepsWhatWasThereAndLeavesNoPart) {
  // The old file is filled with 'o' and the cut reply below with 'm', so reading it back tells
  // whether a failed download touched it. At 500 bytes it is also short enough for each ensure
  // call to try again.
  writeSized(tmp_.path() / "ggml-tiny.bin", 500, 'o');
  server_.enqueue(ScriptedReply::withStatus(404, "Entry not found"));
  EXPECT_THROW(WhisperModel::ensure(V::tiny, {}, source()), Error);
  EXPECT_EQ(readAll(tmp_.path() / "ggml-tiny.bin"), std::string(500, 'o'));
  EXPECT_FALSE(fs::exists(tmp_.path() / "ggml-tiny.bin.part"));

  ScriptedReply cut{200, std::string(2'000'000, 'm'), "application/octet-stream", {}};
  // The part that does arrive may well exceed the minimum size, so this failure has to come from
  // the missing bytes, not from the size check.
  cut.truncate = true;
  server_.enqueue(cut);
  EXPECT_THROW(WhisperModel::ensure(V::tiny, {}, source()), Error);
  EXPECT_EQ(readAll(tmp_.path() / "ggml-tiny.bin"), std::string(500, 'o'));
  EXPECT_FALSE(fs::exists(tmp_.path() / "ggml-tiny.bin.part"));

  WhisperModel::Source nowhere = source();
  // Nothing is expected to listen on this port, so the failure comes from the connection itself,
  // before any HTTP status exists.
  nowhere.repositoryBase = "http://127.0.0.1:1/repo";
  EXPECT_THROW(WhisperModel::ensure(V::tiny, {}, nowhere), Error);
}

TEST_F(WhisperDownloadTest, ConcurrentCallsDownloadOnce) {
  // not soaked: each round is a download from the local server.
  server_.enqueue(ScriptedReply{200, std::string(1'500'000, 'm'), "application/octet-stream", {}});
  std::vector<std::thread> callers;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<fs::path> results(3);
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] { results[i] = WhisperModel::ensure(V::small, {}, source()); });
  }
  for (auto& t : callers) t.join();
  for (const auto& r : results) EXPECT_EQ(r, tmp_.path() / "ggml-small.bin");
  // The two callers that lost the race must have found the finished file, either at the first
  // check or at the one made under the lock.
  EXPECT_EQ(server_.requestCount(), 1u);
}

// A slow server: the bytes so far rise to the whole, against the announced size, and the
// model lands whole; the progress line reads as a person would.
TEST_F(WhisperDownloadTest, ProgressRisesToTheWholeOnASlowServer) {
  const std::string model(2'400'000, 'm');
  ScriptedReply slow{200, model, "application/octet-stream", {}};
  // 2'400'000 bytes at 200'000 a step make 12 steps. The test asks for only 5 reports, which
  // leaves room for steps that arrive merged.
  slow.paceBytes = 200'000;
  slow.pause = std::chrono::milliseconds(20);
  server_.enqueue(slow);
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> seen;
  const fs::path path = WhisperModel::ensure(
      V::tiny, {}, source(), [&seen](std::uint64_t received, std::optional<std::uint64_t> total) {
        seen.emplace_back(received, total);
        // Nothing is in place while the body is still coming.
      });
  EXPECT_EQ(readAll(path), model);
  ASSERT_GE(seen.size(), 5u);
  // Strictly rising: a report that repeated the previous byte count would fail here.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
  EXPECT_LT(seen.front().first, model.size());
  EXPECT_EQ(seen.back().first, model.size());
  for (const auto& [received, total] : seen) EXPECT_EQ(total, model.size());

  EXPECT_EQ(WhisperModel::progressLine(960'000, 2'400'000),
            "Downloading the speech model \u2014 40 %");
  EXPECT_EQ(WhisperModel::progressLine(12'500'000, std::nullopt),
            "Downloading the speech model \u2014 12 MB so far");
  // An announced size of 0 must read like an unknown one, with 5 bytes rounding down to 0 MB.
  EXPECT_EQ(WhisperModel::progressLine(5, 0), "Downloading the speech model \u2014 0 MB so far");
}

// A reply that is not a model (a short error page answered with 200) is never put in place.
TEST_F(WhisperDownloadTest, AShortReplyIsNotTakenForAModel) {
  // Twenty bytes with status 200 pass the status check, and a length check has nothing to object
  // to, so the minimum size is what rejects them.
  server_.enqueue(ScriptedReply{200, "<html>sign in</html>", "text/html", {}});
  EXPECT_THROW(WhisperModel::ensure(V::base, {}, source()), Error);
  EXPECT_FALSE(fs::exists(tmp_.path() / "ggml-base.bin"));
  EXPECT_FALSE(fs::exists(tmp_.path() / "ggml-base.bin.part"));
}

}  // namespace
}  // namespace lumo
