/*
 * Runs the transcriber against a scripted engine, so the tests decide what is detected and decoded
 * and can count the engine calls. Synthetic audio steers the stationarity gate: pulses pass it and
 * a steady tone does not. Results are checked in three places: the returned segments, the counters
 * and last arguments kept by the engine, and the newest record that the diagnostics wrote to a
 * temporary folder. The engine's script can be changed between calls to one transcriber, which is
 * how the tests reach its retry and sticky-language behaviour.
 */
#include "kit/calls/WhisperTranscriber.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>

#include "kit/base/Log.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using Speaker = CallSegment::Speaker;

// Stands in for the speech library, which recognises nothing with the models tests can
// make: answers are scripted, calls are counted.
struct ScriptedEngine : WhisperEngine {
  struct Segment {
    const char* text;
    std::int64_t t0, t1;
  };
  bool modelPresent = true;
  int fullResult = 0;
  int detectResult = 0;
  // A code missing from the map scores 0.
  std::map<std::string, float> probs;  // by code; ids are positions in `codes`
  std::vector<std::string> codes = {"en", "es", "de", "ko"};
  std::vector<Segment> segments;
  int inits = 0, detects = 0, fulls = 0, frees = 0;
  std::string lastLanguage;
  int lastBeam = 0;
  // Only its address is used, as a context that is not null.
  int dummy = 0;

  Context init(const std::string&) override {
    ++inits;
    return modelPresent ? &dummy : nullptr;
  }
  int full(Context, std::span<const float>, const char* language, bool, int beam) override {
    ++fulls;
    lastLanguage = language ? language : "(null)";
    // Kept so that a test can see the beam size reach the decode unchanged.
    lastBeam = beam;
    return fullResult;
  }
  int langCount() override { return static_cast<int>(codes.size()); }
  int langId(const char* code) override {
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == code) return static_cast<int>(i);
    return -1;
  }
  // Fills the scores even when detectResult is negative, so a test of failed detection also shows
  // that the transcriber ignores them.
  int detectLang(Context, std::span<const float>, float* out) override {
    ++detects;
    for (std::size_t i = 0; i < codes.size(); ++i)
      out[i] = probs.contains(codes[i]) ? probs[codes[i]] : 0.0f;
    return detectResult;
  }
  int nSegments(Context) override { return static_cast<int>(segments.size()); }
  const char* segmentText(Context, int i) override { return segments[i].text; }
  std::int64_t segmentT0(Context, int i) override { return segments[i].t0; }
  std::int64_t segmentT1(Context, int i) override { return segments[i].t1; }
  // Exactly representable in binary, which makes its rounding in the debug line predictable.
  float segmentAvgP(Context, int) override { return 0.8125f; }
  void free(Context) override { ++frees; }
};

// Syllable-like pulses: passes the stationarity gate.
std::vector<float> speechLike(std::size_t n = 32000) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = i / 16000.0;
    // A 150 Hz tone shaped by the positive half of a 4 Hz sine: 125 ms of sound, then 125 ms of
    // silence. The default 32000 samples are two seconds, or eight pulses.
    s[i] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 150 * t) *
                              std::max(0.0, std::sin(2 * std::numbers::pi * 4 * t)));
  }
  return s;
}
// The same tone at the same strength without the pulses, so only the steady envelope sets it apart
// from speechLike.
std::vector<float> hum() {
  std::vector<float> s(32000);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 150 * i / 16000.0));
  return s;
}

// Joins a scripted engine to a real recorder writing into a temporary folder. The folder is
// declared first, so it is destroyed last, after the fixture has let go of the recorder.
struct Fixture {
  test::TempDir dir;
  std::vector<std::string> lines;
  std::shared_ptr<CallAudioDiagnostics> diag = std::make_shared<CallAudioDiagnostics>(
      dir.path(), 50, 100'000'000, 5, [this](const std::string& l) { lines.push_back(l); });
  std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
  CallAudioDiagnostics::UtteranceRecord lastRecord() {
    std::optional<std::filesystem::path> newest;
    int best = -1;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      const auto name = entry.path().filename().string();
      if (!name.ends_with(".json")) continue;
      // The number starts at the fifth character of the file name. It is compared as a number, so
      // record 10 counts as newer than record 9, which sorting by name would get wrong.
      const int n = std::stoi(name.substr(4));
      if (n > best) best = n, newest = entry.path();
    }
    EXPECT_TRUE(newest);
    std::ifstream in(*newest);
    return nlohmann::json::parse(in).get<CallAudioDiagnostics::UtteranceRecord>();
  }
};

TEST(WhisperTranscriber, RefusesStationaryAudioWithoutLoading) {
  Fixture f;
  WhisperTranscriber t(f.engine, "/models/ggml-small.bin", {"en", "es"}, 5, f.diag);
  EXPECT_TRUE(t.transcribe(hum(), Speaker::them, 1.0).empty());
  // No load was tried, so the gate ran before the model was touched.
  EXPECT_EQ(f.engine->inits, 0);
  const auto record = f.lastRecord();
  EXPECT_EQ(record.outcome, "dropped-stationarity");
  EXPECT_EQ(record.model, "ggml-small.bin");
  EXPECT_EQ(record.beamSize, 5);
  // Refused audio was never decoded, so its record carries no decode time.
  EXPECT_FALSE(record.decodeMillis);

  // Too short to judge, and silence, pass the gate and are decoded.
  f.engine->segments = {{" Hello there.", 0, 110}};
  // 400 samples are only 25 ms at 16 kHz.
  EXPECT_EQ(t.transcribe(std::vector<float>(400, 0.2f), Speaker::me, 0).size(), 1u);
  EXPECT_EQ(t.transcribe(std::vector<float>(32000), Speaker::me, 0).size(), 1u);
  // Both decoded utterances shared one load.
  EXPECT_EQ(f.engine->inits, 1);
}

TEST(WhisperTranscriber, RetriesAMissingModelAndSaysSoOnce) {
  Fixture f;
  std::vector<std::string> logged;
  ScopedLogCapture capture([&](const std::string& l) { logged.push_back(l); });
  f.engine->modelPresent = false;
  WhisperTranscriber t(f.engine, "/models/ggml-small.bin", {"en"}, 5, f.diag);
  EXPECT_TRUE(t.transcribe(speechLike(), Speaker::me, 0).empty());
  EXPECT_TRUE(t.transcribe(speechLike(), Speaker::me, 0).empty());
  // Each utterance tried the load again, yet the log below holds a single line for the two
  // failures.
  EXPECT_EQ(f.engine->inits, 2);
  EXPECT_EQ(logged, std::vector<std::string>{
                        "lumo \u27eb call: whisper model did not load: /models/ggml-small.bin"});
  EXPECT_FALSE(std::filesystem::exists(f.dir / "adhoc"));
  EXPECT_TRUE(std::filesystem::is_empty(f.dir.path()));  // no record without a model

  f.engine->modelPresent = true;
  f.engine->segments = {{" ok", 150, 320}};
  const auto segments = t.transcribe(speechLike(), Speaker::me, 12.5);
  ASSERT_EQ(segments.size(), 1u);
  // The segment starts 1.5 s and ends 3.2 s into an utterance placed at 12.5 s, and the leading
  // space is gone from its text.
  EXPECT_EQ(segments[0], (CallSegment{Speaker::me, "ok", 14.0, 15.7}));
}

// The transcribers here share one engine, so its counters add up across them, while each keeps its
// own sticky language.
TEST(WhisperTranscriber, ChoosesTheLanguageAndKeepsAConfidentOne) {
  Fixture f;
  auto& e = *f.engine;
  {
    // With no configured languages the transcriber falls back to English without asking the engine
    // to detect.
    WhisperTranscriber none(f.engine, "m.bin", {}, 1);
    none.transcribe(speechLike(), Speaker::me, 0);
    EXPECT_EQ(e.lastLanguage, "en");
    EXPECT_EQ(e.detects, 0);
    EXPECT_EQ(e.lastBeam, 1);
  }
  WhisperTranscriber one(f.engine, "m.bin", {"es"}, 5);
  one.transcribe(speechLike(), Speaker::me, 0);
  EXPECT_EQ(e.lastLanguage, "es");
  EXPECT_EQ(e.detects, 0);
  // A single configured language is used directly and never becomes sticky.
  EXPECT_EQ(one.stickyLanguage(), std::nullopt);

  // Two languages are the fewest that make the transcriber run detection.
  WhisperTranscriber two(f.engine, "m.bin", {"en", "es"}, 5, f.diag);
  e.segments = {{" hola", 0, 100}};
  e.probs = {{"en", 0.05f}, {"es", 0.92f}};
  two.transcribe(speechLike(), Speaker::them, 0);
  EXPECT_EQ(e.lastLanguage, "es");
  EXPECT_EQ(two.stickyLanguage(), "es");
  EXPECT_EQ(f.lastRecord().languageProbability, 0.92f);

  e.probs = {{"en", 0.3f}, {"es", 0.2f}};  // weak: the sticky code wins
  two.transcribe(speechLike(), Speaker::them, 0);
  EXPECT_EQ(e.lastLanguage, "es");
  // English scored higher at 0.3, but the record holds the 0.2 of the language that was used.
  EXPECT_EQ(f.lastRecord().languageProbability, 0.2f);

  e.detectResult = -2;  // detection failed: sticky, no probability
  two.transcribe(speechLike(), Speaker::them, 0);
  EXPECT_EQ(e.lastLanguage, "es");
  EXPECT_FALSE(f.lastRecord().languageProbability);

  // Detection still fails, and this new transcriber has nothing sticky, so it takes the first
  // language in its own list.
  WhisperTranscriber fresh(f.engine, "m.bin", {"de", "en"}, 5);
  fresh.transcribe(speechLike(), Speaker::them, 0);
  EXPECT_EQ(e.lastLanguage, "de");
}

TEST(WhisperTranscriber, KeepsSpeechSegmentsAndRecordsWhatCameBack) {
  Fixture f;
  auto& e = *f.engine;
  WhisperTranscriber t(f.engine, "/m/ggml-base.bin", {"en"}, 5, f.diag);
  e.segments = {{"[BLANK_AUDIO]", 0, 100}};
  EXPECT_TRUE(t.transcribe(speechLike(), Speaker::me, 0).empty());
  auto record = f.lastRecord();
  EXPECT_EQ(record.outcome, "transcribed");
  EXPECT_EQ(record.rawSegmentCount, 1);
  EXPECT_EQ(record.keptSegmentCount, 0);
  // No segment survived the cleaning, so the record falls back to the raw text.
  EXPECT_EQ(record.text, "[BLANK_AUDIO]");
  EXPECT_EQ(record.detectedLanguage, "en");

  // Four segments cover the outcomes: speech with a leading dash to strip, no text at all, a lone
  // music note to drop, and plain speech.
  e.segments = {{" - Send the deck.", 0, 120},
                {nullptr, 0, 0},
                {"\u266a", 120, 200},
                {" By Friday.", 200, 310}};
  const auto kept = t.transcribe(speechLike(), Speaker::them, 2.0);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], (CallSegment{Speaker::them, "Send the deck.", 2.0, 3.2}));
  EXPECT_EQ(kept[1].text, "By Friday.");
  record = f.lastRecord();
  EXPECT_EQ(record.text, "Send the deck. By Friday.");
  // The segment without text is not counted, which leaves three raw ones; the note is dropped from
  // those, which leaves two.
  EXPECT_EQ(record.rawSegmentCount, 3);
  EXPECT_EQ(record.keptSegmentCount, 2);
  EXPECT_EQ(record.channel, "them");
  EXPECT_EQ(record.atSeconds, 2.0);

  e.segments.clear();
  EXPECT_TRUE(t.transcribe(speechLike(), Speaker::me, 0).empty());
  record = f.lastRecord();
  EXPECT_EQ(record.outcome, "empty");
  EXPECT_EQ(record.text, "");

  // The decode time is still recorded after a failure, but no text is.
  e.fullResult = -4;
  EXPECT_TRUE(t.transcribe(speechLike(), Speaker::me, 0).empty());
  record = f.lastRecord();
  EXPECT_EQ(record.outcome, "decode-failed");
  EXPECT_TRUE(record.decodeMillis);
  EXPECT_FALSE(record.text);
}

TEST(WhisperTranscriber, WritesDebugLinesOnlyForExactlyOne) {
  // 0.8125 lies exactly between 0.812 and 0.813, and the expected line has it rounded to the even
  // digit. The raw text keeps its leading space.
  EXPECT_EQ(WhisperTranscriber::debugLine(2, 0.8125f, " [x] hi"),
            "lumo whisper \u27eb seg[2] p=0.812 text= [x] hi\n");
  Fixture f;
  f.engine->segments = {{" hi", 0, 10}};
  WhisperTranscriber t(f.engine, "m.bin", {"en"}, 5);
  // Near misses come first: another number, a word, and a 1 with a space before it must each leave
  // standard error empty.
  for (const char* value : {"0", "true", " 1", "1"}) {
    ::setenv("LUMO_WHISPER_DEBUG", value, 1);
    testing::internal::CaptureStderr();
    t.transcribe(speechLike(), Speaker::me, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.empty(), std::string(value) != "1") << value;
  }
  ::unsetenv("LUMO_WHISPER_DEBUG");
}

// Two utterances share one context, and the inner scope destroys the transcriber so that its
// single free can be counted while the engine is still alive.
TEST(WhisperTranscriber, FreesTheContextOnce) {
  auto engine = std::make_shared<ScriptedEngine>();
  {
    WhisperTranscriber t(engine, "m.bin", {"en"}, 5);
    t.transcribe(speechLike(), Speaker::me, 0);
    t.transcribe(speechLike(), Speaker::me, 0);
  }
  EXPECT_EQ(engine->inits, 1);
  EXPECT_EQ(engine->frees, 1);
}

}  // namespace
}  // namespace lumo
