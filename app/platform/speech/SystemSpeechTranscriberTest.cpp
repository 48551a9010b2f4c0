/*
 * Runs the transcriber against the real PocketSphinx library and its installed model, with speech
 * synthesised by the flite command, so the recognition tests need all three on the machine. They
 * cover recognition, the inputs that give nothing, and the load, release and reload of the model.
 */
#include "app/platform/speech/SystemSpeechTranscriber.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "app/platform/speech/test/WordErrorRate.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallAudioDiagnostics.hpp"

namespace lumo {
namespace {

using Speaker = CallSegment::Speaker;

// The words go inside a double-quoted shell argument, so they must hold no quotes or other
// characters the shell expands there.
std::vector<float> spoken(const std::filesystem::path& dir, const std::string& words) {
  const auto wav = dir / "s.wav";
  const std::string command = "flite -voice slt -t \"" + words + "\" -o " + wav.string();
  EXPECT_EQ(std::system(command.c_str()), 0);
  auto read = CallAudioDiagnostics::wavSamples(*readFile(wav));
  EXPECT_TRUE(read);
  EXPECT_EQ(read->sampleRate, 16000);
  return read ? read->samples : std::vector<float>{};
}

TEST(SystemSpeechTranscriber, RecognisesASpokenSentence) {
  test::TempDir tmp;
  SystemSpeechTranscriber transcriber("en-US");
  ASSERT_TRUE(transcriber.hasRecognizer());
  const std::string sentence = "please send the budget report before friday";
  const auto samples = spoken(tmp.path(), sentence);
  const auto segments = transcriber.transcribe(samples, Speaker::them, 3.0);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].speaker, Speaker::them);
  EXPECT_EQ(segments[0].tStart, 3.0);
  EXPECT_DOUBLE_EQ(segments[0].tEnd, 3.0 + samples.size() / 16000.0);
  const double wer = test::wordErrorRate(sentence, segments[0].text);
  std::printf("pocketsphinx: \"%s\" WER %.2f\n", segments[0].text.c_str(), wer);
  // The sentence has seven words, so two word errors (0.29) pass and three (0.43) fail.
  EXPECT_LE(wer, 0.4) << segments[0].text;
}

TEST(SystemSpeechTranscriber, GivesNothingWithoutARecogniserOrAudio) {
  // The locale match is exact, letter case included, which is why "EN-us" is refused.
  for (const char* locale : {"de-DE", "es", "", "EN-us"}) {
    SystemSpeechTranscriber none(locale);
    EXPECT_FALSE(none.hasRecognizer()) << locale;
    EXPECT_TRUE(none.transcribe(std::vector<float>(16000, 0.1f), Speaker::me, 0).empty());
  }
  SystemSpeechTranscriber en("en");
  EXPECT_TRUE(en.transcribe({}, Speaker::me, 0).empty());
  // Unlike the empty span above, two seconds of zeros do reach the decoder, which must find no
  // words in them.
  EXPECT_TRUE(en.transcribe(std::vector<float>(32000), Speaker::me, 0).empty());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  en.transcribe(std::vector<float>(8000, nan), Speaker::me, 0);  // must not crash
  EXPECT_EQ(SystemSpeechTranscriber::toPcm16(std::vector<float>{nan, 2.0f, -2.0f, 0.5f}),
            (std::vector<std::int16_t>{0, 32767, -32767, 16384}));
}

// The model is only in memory around utterances: loaded by the first, freed after the
// idle spell, loaded again by the next one, which still recognises.
TEST(SystemSpeechTranscriber, HoldsTheModelOnlyWhileUtterancesCome) {
  test::TempDir tmp;
  // A short spell makes the release observable within the test.
  SystemSpeechTranscriber transcriber("en-US", 16000, {}, std::chrono::milliseconds(300));
  EXPECT_FALSE(transcriber.modelLoaded());
  EXPECT_TRUE(transcriber.transcribe(std::vector<float>(16000), Speaker::me, 0).empty());
  EXPECT_TRUE(transcriber.modelLoaded());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polling modelLoaded does not touch lastUse_, so it does not put off the release being waited
  // for; the deadline only bounds a failing run.
  while (transcriber.modelLoaded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(transcriber.modelLoaded());
  // This load follows a finished release, so it also covers joining the old releaser thread before
  // starting another.
  const auto segments =
      transcriber.transcribe(spoken(tmp.path(), "send the report"), Speaker::them, 0);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_FALSE(segments[0].text.empty());
}

}  // namespace
}  // namespace lumo
