/*
 * Tests the whisper check at three levels: its settings and audio loading directly, its chunked
 * feed with a counting transcriber, and its complete run in a forked child. The child's output
 * goes to two files, which the parent reads once the child has ended, together with the exit
 * status. The last test changes one model folder step by step from empty to junk to a loadable
 * model, so its steps depend on their order. Speech comes from flite and the model from a script
 * in the source tree.
 */
#include "app/calls/WhisperCheck.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallAudioDiagnostics.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  // Stays outside the statuses 0 to 4 of the check, so a child killed by a signal cannot pass for
  // one of them.
  int status = -1;
  std::string out, err;
};

// Runs the check in a child process (the library loads once per process, and the check
// owns standard output), with the given environment changes.
Outcome runCheck(const WhisperCheck::Settings& settings, const fs::path& dir,
                 const std::vector<std::pair<std::string, std::string>>& environment = {},
                 const WhisperModel::Source& source = {}) {
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Set in the child alone, so one case's changes do not reach the parent or the next child.
    for (const auto& [k, v] : environment) ::setenv(k.c_str(), v.c_str(), 1);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    const int status = WhisperCheck::run(settings, source);
    // Standard output is a file here and so fully buffered, and _exit does not flush it. Without
    // this call the segment lines could be lost.
    std::fflush(stdout);
    ::_exit(status);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // The exit status has a meaning only for a normal exit. A file that cannot be read counts as
  // empty output.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out).value_or(""),
          readFile(err).value_or("")};
}

// Runs the script from LUMO_SOURCE_DIR, or from the current folder when that is unset. The flags
// go into the shell command as they are.
fs::path makeModel(const fs::path& file, const std::string& flags = "") {
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  const std::string command =
      (fs::path(source ? source : ".") / "scripts" / "make-whisper-test-model").string() +
      " --shape mini " + flags + " " + file.string();
  EXPECT_EQ(std::system(command.c_str()), 0);
  return file;
}

// The file name is fixed, so a second call in the same folder replaces the first recording.
fs::path spoken(const fs::path& dir, const std::string& words) {
  const fs::path wav = dir / "speech.wav";
  EXPECT_EQ(std::system(("flite -voice slt -t \"" + words + "\" -o " + wav.string()).c_str()), 0);
  return wav;
}

TEST(WhisperCheck, ReadsItsSettingsFromTheEnvironment) {
  struct Beam {
    const char* value;
    int beam;
  };
  // The sign is part of the number, so "+3" is 3 and "-1" passes through without a lower limit,
  // but a lone "+" has no digits and gives 5. The last value that fits 32 bits is kept, and a
  // larger one falls back.
  for (const auto& c : std::vector<Beam>{{nullptr, 5},
                                         {"", 5},
                                         {"abc", 5},
                                         {" 3", 5},
                                         {"3 ", 5},
                                         {"+3", 3},
                                         {"-1", -1},
                                         {"0", 0},
                                         {"99999999999", 5},
                                         {"2147483647", 2147483647},
                                         {"+", 5}})
    EXPECT_EQ(WhisperCheck::parseBeam(c.value), c.beam) << (c.value ? c.value : "(unset)");
  using Langs = std::vector<std::string>;
  EXPECT_EQ(WhisperCheck::parseLanguages(nullptr), (Langs{"en", "es"}));
  EXPECT_EQ(WhisperCheck::parseLanguages("auto"), (Langs{"en", "es"}));
  // Empty entries are dropped, and a list with nothing left, as in ",,", gives the defaults. The
  // keyword is matched by exact case: "AUTO" is taken as a list entry and lowered to "auto".
  EXPECT_EQ(WhisperCheck::parseLanguages("de,,fr"), (Langs{"de", "fr"}));
  EXPECT_EQ(WhisperCheck::parseLanguages("AUTO"), (Langs{"auto"}));
  EXPECT_EQ(WhisperCheck::parseLanguages(",,"), (Langs{"en", "es"}));

  ::unsetenv("LUMO_WHISPER_CHECK");
  EXPECT_FALSE(WhisperCheck::settingsFromEnvironment());
  // With the variable set to a path this call would end the test process, so it comes while the
  // mode is off.
  EXPECT_FALSE(WhisperCheck::runIfRequested());
  ::setenv("LUMO_WHISPER_CHECK", "", 1);
  EXPECT_FALSE(WhisperCheck::settingsFromEnvironment());
  ::setenv("LUMO_WHISPER_CHECK", "/x.wav", 1);
  ::setenv("LUMO_WHISPER_MODEL", "Medium", 1);
  ::setenv("LUMO_WHISPER_CHUNKED", "yes", 1);
  ::setenv("LUMO_WHISPER_BENCH", "1", 1);
  auto s = WhisperCheck::settingsFromEnvironment();
  ASSERT_TRUE(s);
  // The values are matched exactly: "Medium" leaves the small model and "yes" does not switch
  // chunking on.
  EXPECT_EQ(s->model, WhisperModel::Variant::small);
  EXPECT_FALSE(s->chunked);
  EXPECT_TRUE(s->bench);
  ::setenv("LUMO_WHISPER_MODEL", "medium", 1);
  ::setenv("LUMO_WHISPER_CHUNKED", "1", 1);
  s = WhisperCheck::settingsFromEnvironment();
  EXPECT_EQ(s->model, WhisperModel::Variant::medium);
  EXPECT_TRUE(s->chunked);
  // The bench variable is still "1" here: chunked mode takes precedence when both are asked for.
  EXPECT_FALSE(s->bench);
  for (const char* name :
       {"LUMO_WHISPER_CHECK", "LUMO_WHISPER_MODEL", "LUMO_WHISPER_CHUNKED", "LUMO_WHISPER_BENCH"})
    ::unsetenv(name);
}

TEST(WhisperCheck, LoadsARecordingAs16kMono) {
  test::TempDir dir;
  const auto wav = spoken(dir.path(), "one two three");
  const auto pcm = WhisperCheck::loadPCM16kMono(wav);
  ASSERT_TRUE(pcm);
  const auto raw = CallAudioDiagnostics::wavSamples(*readFile(wav));
  ASSERT_TRUE(raw);
  // The synthesised file is expected to be 16 kHz mono already, so loading should keep its sample
  // count, give or take two.
  EXPECT_NEAR(static_cast<double>(pcm->size()), static_cast<double>(raw->samples.size()), 2);

  // 48 kHz stereo: a third of the frames, the two channels averaged (left 0.4, right 0).
  const fs::path stereo = dir / "stereo.wav";
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(stereo.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr);
  std::vector<float> frames(2 * 48000);
  // Samples are interleaved, so the even indexes are the left channel and the right one stays at
  // zero.
  for (std::size_t i = 0; i < frames.size(); i += 2) frames[i] = 0.4f;
  sf_writef_float(out, frames.data(), 48000);
  // Closing completes the file, so it must come before the file is read back.
  sf_close(out);
  const auto converted = WhisperCheck::loadPCM16kMono(stereo);
  ASSERT_TRUE(converted);
  // 48,000 frames at 48 kHz are one second, hence 16,000 at 16 kHz. The value is checked at the
  // middle, away from the edges where a resampling filter settles.
  EXPECT_NEAR(static_cast<double>(converted->size()), 16000, 2);
  EXPECT_NEAR((*converted)[8000], 0.2f, 1e-3);
  std::ofstream(dir / "notes.txt") << "not audio at all";
  // A file that is not audio throws; the empty result is kept for a conversion that cannot be set
  // up.
  EXPECT_THROW(WhisperCheck::loadPCM16kMono(dir / "notes.txt"), std::exception);
}

TEST(WhisperCheck, FeedsTheRecordingInTapSizedSlices) {
  // Records the length of each run it is handed and answers with one segment of that duration, so
  // the test sees how the controller grouped the slices.
  struct Counting : Transcriber {
    std::vector<std::size_t> sizes;
    std::vector<CallSegment> transcribe(std::span<const float> s, CallSegment::Speaker c,
                                        double at) override {
      sizes.push_back(s.size());
      return {{c, "utt", at, at + s.size() / 16000.0}};
    }
  };
  auto counting = std::make_shared<Counting>();
  // A constant level has no pause at which the run could be split.
  std::vector<float> pcm(40000, 0.3f);
  const auto segments = WhisperCheck::runChunked(pcm, counting);
  // 9 slices of 4,096 and one of 3,136 make one run, drained at the end.
  ASSERT_EQ(counting->sizes.size(), 1u);
  EXPECT_EQ(counting->sizes[0], 40000u);
  ASSERT_EQ(segments.size(), 1u);
  // The clock moves one slice per read, so the second read is 4,096 / 16,000 = 0.256 s after the
  // start.
  EXPECT_NEAR(segments[0].tStart, 0.256, 1e-9);  // the first read of the clock is the start
}

TEST(WhisperCheck, EndsWithAStatusThatTellsTheOutcome) {
  test::TempDir dir;
  const fs::path models = dir / "models";
  fs::create_directories(models);
  const auto wav = spoken(dir.path(), "please send the report");
  WhisperCheck::Settings settings;
  settings.path = wav.string();
  settings.model = WhisperModel::Variant::tiny;
  settings.languages = {"en"};
  settings.beam = 1;
  // Points at the local machine, so a download attempt fails without leaving it, and keeps models
  // in the test's own folder.
  const WhisperModel::Source local{"http://127.0.0.1:9/none", models, nullptr};

  // No library: nothing is downloaded.
  auto outcome =
      runCheck(settings, dir.path(), {{"LUMO_WHISPER_LIB", "/nonexistent/libwhisper.so"}}, local);
  EXPECT_EQ(outcome.status, 3) << outcome.err;
  // Shows that the library is checked before a model is fetched.
  EXPECT_TRUE(fs::is_empty(models));
  EXPECT_EQ(outcome.out, "");

  // The library but no model, and no server to fetch it from.
  outcome = runCheck(settings, dir.path(), {}, local);
  // Without the override a status of 3 means that this machine lacks the library, and the
  // remaining steps need it.
  if (outcome.status == 3) GTEST_SKIP() << "speech library not installed: " << outcome.err;
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("lumo whisper-check \u27eb ERROR: "), std::string::npos);

  // A junk model: it never loads, nothing is recognised.
  std::ofstream(models / "ggml-tiny.bin", std::ios::binary) << std::string(1'200'000, 'j');
  outcome = runCheck(settings, dir.path(), {}, local);
  EXPECT_EQ(outcome.status, 4) << outcome.err;
  // The junk file counts as a model on disk, so the run gets past the download that failed above
  // and ends with no segments instead of an error.
  EXPECT_EQ(outcome.out, "(no speech recognized)\n");

  // Not audio.
  WhisperCheck::Settings notAudio = settings;
  std::ofstream(dir / "notes.txt") << "hello";
  notAudio.path = (dir / "notes.txt").string();
  // The load error surfaces as status 1, the same as a failed download.
  outcome = runCheck(notAudio, dir.path(), {}, local);
  EXPECT_EQ(outcome.status, 1) << outcome.err;

  // A random-weight model decodes something; standard output holds only segment lines.
  makeModel(models / "ggml-tiny.bin");
  outcome = runCheck(settings, dir.path(), {}, local);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Stops here on empty output, since the loop below would pass without checking a line.
  ASSERT_FALSE(outcome.out.empty());
  for (const auto& line : text::split(outcome.out, "\n", true))
    EXPECT_TRUE(line.starts_with("[") && line.find("\u2192") != std::string::npos) << line;
  // The decoding summary belongs on standard error, which leaves standard output to the segments.
  EXPECT_NE(outcome.err.find("decoded "), std::string::npos);
}

}  // namespace
}  // namespace lumo
