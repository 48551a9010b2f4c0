/*
 * Tests the wrapper and engine against the real speech library, using small generated models with
 * random weights. Such models go through loading, detection and decoding but yield no meaningful
 * text, so the checks look at structure, ranges and return codes. The fixture skips its tests when
 * the library cannot be loaded.
 */
#include "app/platform/speech/whisper/CWhisperEngine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/platform/speech/whisper/CWhisper.h"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/WhisperModel.hpp"
#include "kit/calls/WhisperTranscriber.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Speaker = CallSegment::Speaker;

// A random-weight model made by our own generator: it loads, encodes, decodes and detects a
// language, and recognises nothing.
fs::path makeModel(const fs::path& dir, const std::string& name, const std::string& flags) {
  // Without the variable, the script is looked for under the current directory, so the tests must
  // then run from the source root.
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  const fs::path script = fs::path(source ? source : ".") / "scripts" / "make-whisper-test-model";
  const fs::path out = dir / name;
  const std::string command = script.string() + " --shape mini " + flags + " " + out.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

// The default 24000 samples last 1.5 s at 16 kHz.
std::vector<float> speechLike(std::size_t n = 24000) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / 16000.0;
    // A 180 Hz tone, at most 0.2 loud, shaped by a 3 Hz sine with its negative half cut to zero:
    // bursts of a sixth of a second with equal silences between them, roughly like syllables.
    s[i] = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 180 * t) *
                              std::max(0.0, std::sin(2 * std::numbers::pi * 3 * t)));
  }
  return s;
}

class CWhisperEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running. The readiness call also performs the
    // load that the direct lumo_whisper_* calls rely on.
    if (!whisperLibraryReady())
      GTEST_SKIP() << "speech library not installed (scripts/fetch-whisper): "
                   << whisperLibraryError();
  }
};

TEST_F(CWhisperEngineTest, GuardsItsArgumentsWithoutTouchingTheLibrary) {
  float sample = 0;
  float probs[128] = {};
  EXPECT_EQ(lumo_whisper_init(nullptr), nullptr);
  // This path passes the wrapper's null check, so the null comes from the library failing to open
  // the file.
  EXPECT_EQ(lumo_whisper_init("/nonexistent/ggml-tiny.bin"), nullptr);
  EXPECT_EQ(lumo_whisper_full(nullptr, &sample, 1, "en", 0, 1), -1);
  // A non-null context gets past the first check, so the calls below show that missing samples, a
  // zero count or a missing output array is refused by itself.
  auto* fake = reinterpret_cast<lumo_whisper_context*>(probs);  // never dereferenced
  EXPECT_EQ(lumo_whisper_full(fake, nullptr, 1, "en", 0, 1), -1);
  EXPECT_EQ(lumo_whisper_full(fake, &sample, 0, "en", 0, 1), -1);
  EXPECT_EQ(lumo_whisper_detect_lang(fake, &sample, 1, nullptr), -1);
  EXPECT_EQ(lumo_whisper_detect_lang(nullptr, &sample, 1, probs), -1);
  EXPECT_EQ(lumo_whisper_n_segments(nullptr), 0);
  EXPECT_EQ(lumo_whisper_segment_text(nullptr, 0), nullptr);
  EXPECT_EQ(lumo_whisper_segment_t0(nullptr, 0), 0);
  EXPECT_EQ(lumo_whisper_segment_avg_p(nullptr, 0), 0);
  lumo_whisper_free(nullptr);
  EXPECT_EQ(lumo_whisper_lang_id(nullptr), -1);
  // An unknown code reaches the library, whose own answer is -1 too.
  EXPECT_EQ(lumo_whisper_lang_id("xx"), -1);
  EXPECT_EQ(lumo_whisper_lang_id("en"), 0);
  EXPECT_EQ(lumo_whisper_lang_id("es"), 3);
  // This count and the ids above belong to the pinned library version; an upgrade may change them.
  EXPECT_EQ(lumo_whisper_lang_count(), 100);
  EXPECT_STREQ(lumo_whisper_load_error(), "");
}

TEST_F(CWhisperEngineTest, DecodesWithADownloadedModel) {
  test::TempDir dir;
  const fs::path made = makeModel(dir.path(), "made.bin", "");
  ScriptedModelServer server;
  // The generated model is served by the scripted server, so the download path is tested without
  // fetching a real model.
  server.enqueue(ScriptedReply{.status = 200,
                               .body = *readFile(made),
                               .contentType = "application/octet-stream",
                               .headers = {}});
  const fs::path models = dir / "models";
  const fs::path model =
      WhisperModel::ensure(WhisperModel::Variant::tiny, {}, {server.baseURL(), models, nullptr});
  ASSERT_EQ(model, models / "ggml-tiny.bin");

  auto diagnostics = std::make_shared<CallAudioDiagnostics>(dir / "dump", 50, 100'000'000, 5,
                                                            [](const std::string&) {});
  // Two languages are allowed, and the record checked below must name one of them as detected.
  WhisperTranscriber transcriber(std::make_shared<CWhisperEngine>(), model.string(), {"en", "es"},
                                 1, diagnostics);
  const auto segments = transcriber.transcribe(speechLike(), Speaker::them, 3.0);
  // The list may be empty, as random weights promise no text. Any segment must be shifted by the
  // utterance's start of 3.0 s.
  for (const auto& s : segments) {
    EXPECT_EQ(s.speaker, Speaker::them);
    EXPECT_GE(s.tStart, 3.0);
    EXPECT_LE(s.tStart, s.tEnd);
  }
  fs::path sidecar;
  // Searched recursively so that the test does not depend on the folder layout of the dump; one
  // utterance was transcribed, so one record is expected.
  for (const auto& e : fs::recursive_directory_iterator(dir / "dump"))
    if (e.path().extension() == ".json") sidecar = e.path();
  ASSERT_FALSE(sidecar.empty());
  const auto record =
      nlohmann::json::parse(*readFile(sidecar)).get<CallAudioDiagnostics::UtteranceRecord>();
  // Either outcome is right for random weights; what matters is that decoding ran to its end and
  // was recorded.
  EXPECT_TRUE(record.outcome == "transcribed" || record.outcome == "empty") << record.outcome;
  EXPECT_EQ(record.keptSegmentCount, static_cast<std::int64_t>(segments.size()));
  ASSERT_TRUE(record.detectedLanguage);
  EXPECT_TRUE(*record.detectedLanguage == "en" || *record.detectedLanguage == "es");
  ASSERT_TRUE(record.languageProbability);  // the detection's probability vector was read
  EXPECT_GE(*record.languageProbability, 0.0f);
  EXPECT_LE(*record.languageProbability, 1.0f);
  EXPECT_EQ(record.model, "ggml-tiny.bin");
  EXPECT_TRUE(record.decodeMillis);
}

TEST_F(CWhisperEngineTest, RefusesModelsItCannotUse) {
  test::TempDir dir;
  const fs::path plain = makeModel(dir.path(), "plain.bin", "--plain-vocab");
  CWhisperEngine engine;
  auto* ctx = engine.init(plain.string());
  // Fatal on failure, because the calls below need a real context.
  ASSERT_NE(ctx, nullptr);  // it loads; decoding needs the tokens it lacks
  const auto samples = speechLike();
  // Only a nonzero result is required. An exception from the library would arrive here as -3
  // instead of ending the process.
  EXPECT_NE(engine.full(ctx, samples, "en", false, 1), 0);
  engine.free(ctx);

  const fs::path junk = dir / "ggml-junk.bin";
  // A file of one repeated letter is large enough to look like a model but has no valid header.
  std::ofstream(junk, std::ios::binary) << std::string(1'500'000, 'j');
  const fs::path truncated = dir / "ggml-cut.bin";
  // Here the header is valid but the data ends early. The generated model must be longer than
  // 2,000,000 bytes, or substr would copy it whole and it would load.
  std::ofstream(truncated, std::ios::binary) << readFile(plain)->substr(0, 2'000'000);
  for (const auto& path : {junk, truncated, dir / "missing.bin"}) {
    EXPECT_EQ(engine.init(path.string()), nullptr) << path;
    // The transcriber has to turn a failed load into an empty result, without throwing.
    WhisperTranscriber transcriber(std::make_shared<CWhisperEngine>(), path.string(), {"en"}, 5);
    EXPECT_TRUE(transcriber.transcribe(samples, Speaker::me, 0).empty());
  }
}

}  // namespace
}  // namespace lumo
