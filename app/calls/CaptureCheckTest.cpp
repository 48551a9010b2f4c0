/*
 * Exercises the capture check from the parsing of its run length up to complete runs, and then the
 * controller directly with a two-sided conversation. Speech is synthesised with flite and played
 * into the sinks of a test PulseAudio server; tests that need the server skip when it does not
 * start. The runs are judged by captured standard output and by the log file, whose place is moved
 * through TMPDIR. Environment and standard output belong to the whole process, so these tests must
 * not run in parallel threads.
 */
#include "app/calls/CaptureCheck.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "app/platform/pulse/LiveAudioSource.hpp"
#include "app/platform/pulse/test/SoundServer.hpp"
#include "app/platform/speech/SystemSpeechTranscriber.hpp"
#include "app/platform/speech/test/WordErrorRate.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallCaptureController.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Speaker = CallSegment::Speaker;

// The words land inside double quotes in a shell command, so they must hold no quotes, dollar
// signs or backticks. A failed synthesis marks the test as failed but still returns the path.
fs::path spoken(const fs::path& dir, const std::string& name, const std::string& words) {
  const fs::path wav = dir / name;
  EXPECT_EQ(std::system(("flite -voice slt -t \"" + words + "\" -o " + wav.string()).c_str()), 0);
  return wav;
}

// Points TMPDIR somewhere else for the lifetime of the test.
struct ScopedTmpdir {
  // A copy, because the pointer from getenv may not survive the setenv that follows.
  std::string saved;
  // Tells an unset variable from an empty one, so the destructor can restore either.
  bool had;
  explicit ScopedTmpdir(const fs::path& dir) {
    const char* old = std::getenv("TMPDIR");
    had = old != nullptr;
    saved = old ? old : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() { had ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR"); }
};

TEST(CaptureCheck, ReadsTheRunLength) {
  struct Case {
    const char* value;
    double seconds;
  };
  // Blanks on either side fall back to 20, while hexadecimal and exponent forms are numbers to
  // strtod: "0x10" is 16, and "1e3" is 1000, cut to 120.
  const std::vector<Case> cases = {
      {nullptr, 20}, {"", 20},     {"abc", 20},  {" 5", 20},  {"5 ", 20},
      {"3", 5},      {"500", 120}, {"7.9", 7.9}, {"nan", 20}, {"inf", 120},
      {"-inf", 5},   {"0x10", 16}, {"1e3", 120},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CaptureCheck::runLength(c.value), c.seconds) << (c.value ? c.value : "(unset)");
  ::unsetenv("LUMO_CAPTURE_CHECK");
  // Must come after the unsetenv: with the variable set, even to nothing, this call would start a
  // real capture.
  EXPECT_FALSE(CaptureCheck::runIfRequested());
}

TEST(CaptureCheck, RunsTheRealPathAndKeepsAPrivateLog) {
  test::TempDir tmp;
  test::SoundServer server(tmp / "pulse", test::callLayout());
  if (!server.ready()) GTEST_SKIP() << "pulseaudio does not start here";
  // Declared after tmp and so destroyed before it: TMPDIR is restored before the folder it names
  // goes away.
  ScopedTmpdir tmpdir(tmp.path());
  const auto words = spoken(tmp.path(), "a.wav", "Can you hear me on this call");
  // Filled by whileRunning, so the words play on their own thread while run moves on to its
  // counters. It is joined before the server and the file name it refers to are destroyed.
  std::thread player;
  testing::internal::CaptureStdout();
  CaptureCheck::run(
      {.seconds = 5,
       .pulseServer = server.server(),
       .modelDir = tmp / "no-models",
       .config = [] { return CallCaptureConfig{}; },
       .whileRunning = [&] { player = std::thread([&] { server.play(words, "lumo_micsink"); }); }});
  player.join();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("capture-check \u27eb mic access for THIS process: authorized"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("capture-check \u27eb ASR = PocketSphinx (no whisper model on disk)"),
            std::string::npos);
  EXPECT_NE(out.find("capture-check \u27eb counters: tap delivered "), std::string::npos) << out;
  EXPECT_NE(out.find("capture-check \u27eb verdict: HEALTHY"), std::string::npos);
  // Matches the text before the number, so any segment count passes.
  EXPECT_NE(out.find("capture-check \u27eb FINISHED \u2014 segments assembled: "),
            std::string::npos)
      << out;

  const fs::path log = CaptureCheck::logPath();
  ASSERT_EQ(log, tmp / "lumo-capture-check.log");
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& line : text::split(*readFile(log), "\n", true))
    EXPECT_TRUE(line.starts_with("capture-check \u27eb ")) << line;
}

// The link sits at the exact log path before the run. CheckLog unlinks the link itself and not its
// target, so the target keeps its text.
TEST(CaptureCheck, NeverWritesThroughALinkInTheSharedFolder) {
  test::TempDir tmp;
  ScopedTmpdir tmpdir(tmp.path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the run
  // starts.
  std::ofstream(tmp / "victim") << "keep";
  fs::create_symlink(tmp / "victim", CaptureCheck::logPath());
  testing::internal::CaptureStdout();
  CaptureCheck::run({.seconds = 5,
                     .pulseServer = "unix:" + (tmp / "none").string(),
                     .modelDir = tmp / "no-models",
                     .config = [] { return CallCaptureConfig{}; },
                     .whileRunning = {}});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(*readFile(tmp / "victim"), "keep");
  // No server listens at that socket: access is reported as denied, yet the run goes on to its
  // verdict.
  EXPECT_NE(out.find("mic access for THIS process: denied"), std::string::npos) << out;
  EXPECT_NE(out.find("verdict: HEALTHY"), std::string::npos);
}

// Both sides of a call, spoken in turn into the two sinks, come back as one session with the
// right sides in the right order.
TEST(CaptureCheck, TranscribesBothSidesOfALiveCallInOrder) {
  test::TempDir tmp;
  test::SoundServer server(tmp / "pulse", test::callLayout());
  if (!server.ready()) GTEST_SKIP() << "pulseaudio does not start here";
  const std::vector<std::pair<Speaker, std::string>> script = {
      {Speaker::them, "please send the budget report before friday"},
      {Speaker::me, "i will send it tomorrow morning"},
      {Speaker::them, "thank you that would be great"},
  };
  // Declared before the controller, whose finish handler holds a reference to it.
  std::vector<CallSession> sessions;
  auto source = std::make_shared<LiveAudioSource>(server.server(), [](const std::string&) {});
  auto controller = CallCaptureController::make({
      .audioSource = source,
      .transcriber = std::make_shared<SystemSpeechTranscriber>("en-US"),
      .vad = VADGate{0.003f, 160},
      .config = [] { return CallCaptureConfig{}; },
      .log = [](const std::string&) {},
      .clock = {},
      .nowISO = {},
      .diagnostics = nullptr,
      .onCallFinished = [&](CallSession s) { sessions.push_back(std::move(s)); },
  });
  controller->callStarted("us.zoom.Zoom", "Zoom", {});
  ASSERT_TRUE(source->isLive());
  const auto silence = tmp / "silence.wav";
  ASSERT_EQ(std::system(("flite -voice slt -t \" \" -o " + silence.string()).c_str()), 0);
  // Each turn goes to the sink of its side and is flushed before the next, which keeps the
  // segments in spoken order.
  for (std::size_t i = 0; i < script.size(); ++i) {
    const auto wav = spoken(tmp.path(), "line" + std::to_string(i) + ".wav", script[i].second);
    server.play(wav, script[i].first == Speaker::me ? "lumo_micsink" : "lumo_speakers");
    server.play(silence, "lumo_speakers");  // a pause between turns closes the utterance
    controller->flush();
  }
  controller->callEnded();
  ASSERT_EQ(sessions.size(), 1u);
  std::string me, them;
  std::vector<Speaker> order;
  for (const auto& segment : sessions[0].transcript.segments) {
    (segment.speaker == Speaker::me ? me : them) += segment.text + " ";
    // Neighbouring segments of one speaker count as one turn: them, them, me, them becomes them,
    // me, them. The test therefore does not depend on how an utterance is split.
    if (order.empty() || order.back() != segment.speaker) order.push_back(segment.speaker);
  }
  EXPECT_EQ(order, (std::vector<Speaker>{Speaker::them, Speaker::me, Speaker::them}))
      << sessions[0].transcript.attributedBlock();
  const double werMe = test::wordErrorRate(script[1].second, me);
  // Both lines of the other side are joined, because their recognised text was gathered into one
  // string as well.
  const double werThem = test::wordErrorRate(script[0].second + " " + script[2].second, them);
  std::printf("capture WER: me %.2f (\"%s\"), them %.2f (\"%s\")\n", werMe, me.c_str(), werThem,
              them.c_str());
  // Each side must be heard as words; on a loaded machine the stream may lose a few frames, and
  // the recogniser with them a few words (0.08 quiet, 0.46 seen under a parallel suite).
  EXPECT_LE(werMe, 0.6);
  // The limit is a share of the reference words. The 13 words of this side allow seven errors
  // (0.54) but not eight (0.62); the six words of the other side allow three.
  EXPECT_LE(werThem, 0.6);
}

}  // namespace
}  // namespace lumo
