/*
 * Runs a live call capture for a bounded time and reports whether audio arrived and what was
 * recognised. The environment decides whether it runs and for how long; run then picks a
 * recogniser, opens a call on the controller, prints counters at intervals, takes a verdict while
 * the call is still open, and finally closes it. Closing happens on a second thread, and the
 * finish handler reports back through a small mutex-guarded state. That state, the log and the
 * controller are held by shared pointers because the closing thread can outlast run.
 */
#include "app/calls/CaptureCheck.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/platform/pulse/LiveAudioSource.hpp"
#include "app/platform/pulse/PulseMicrophone.hpp"
#include "app/platform/speech/SystemSpeechTranscriber.hpp"
#include "app/platform/speech/whisper/CWhisperEngine.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/calls/CallCaptureController.hpp"
#include "kit/calls/WhisperModel.hpp"
#include "kit/calls/WhisperTranscriber.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

// The check's own log: created private, appended to, and never followed through a link or
// written when someone else owns it (it sits in a shared temporary folder).
class CheckLog {
 public:
  // Removes any file or link left under the name, then creates a new one. The result of the unlink
  // is ignored, since the open flags and the checks after it decide whether the file is used.
  CheckLog() {
    const fs::path path = CaptureCheck::logPath();
    ::unlink(path.c_str());
    fd_ = UniqueFd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // fstat looks at the descriptor already open, so the owner and type belong to the very file
    // that will be written, even if the name is changed meanwhile. On a mismatch the descriptor is
    // dropped and lines go to standard output alone.
    struct stat st {};
    if (fd_ && (::fstat(fd_.get(), &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)))
      fd_.reset();
  }
  void line(const std::string& text) {
    const std::string full = "capture-check \u27eb " + text + "\n";
    // Flushed line by line, so progress shows during the run even when standard output is a pipe.
    std::fputs(full.c_str(), stdout);
    std::fflush(stdout);
    // The whole line goes out in one appending write. A failed write costs log text and nothing
    // else, so its result is discarded.
    if (fd_) (void)!::write(fd_.get(), full.data(), full.size());
  }

 private:
  UniqueFd fd_;
};

// A relative XDG_CONFIG_HOME is passed over, as the XDG rules ask. With HOME=/home/u and no XDG
// value the result is /home/u/.config.
fs::path configFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config";
  return fs::temp_directory_path();
}

}  // namespace

// Read from the environment on each call, so a changed TMPDIR takes effect at once; an empty or
// relative one gives /tmp.
fs::path CaptureCheck::logPath() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp == '/' ? tmp : "/tmp") / "lumo-capture-check.log";
}

double CaptureCheck::runLength(const char* value) {
  double seconds = 20;
  if (value && *value) {
    // The C locale keeps "7.9" readable where the user's locale has a decimal comma. The object is
    // made once and kept for the life of the process.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double read = ::strtod_l(value, &end, c);
    // strtod skips leading blanks, so " 5" would pass as 5 without this test. Trailing text is
    // caught by the end pointer: "5 " stops at the blank and stays 20.
    const bool blank = value[0] == ' ' || value[0] == '\t' || value[0] == '\n';
    if (!blank && end && *end == '\0') seconds = read;
  }
  // Comparisons with NaN are false, so clamp would hand it back unchanged. Infinity needs no such
  // case: it clamps to 120.
  if (std::isnan(seconds)) return 20;  // a number that is none still gives a bounded run
  return std::clamp(seconds, 5.0, 120.0);
}

bool CaptureCheck::runIfRequested() {
  const char* value = std::getenv("LUMO_CAPTURE_CHECK");
  if (!value) return false;
  Options options;
  options.seconds = runLength(value);
  run(options);
  return true;
}

void CaptureCheck::run(const Options& options) {
  auto sharedLog = std::make_shared<CheckLog>();
  CheckLog& log = *sharedLog;
  const bool micGranted = PulseMicrophone::probe(options.pulseServer) == MicPermission::granted;
  log.line(std::string("mic access for THIS process: ") + (micGranted ? "authorized" : "denied"));
  // The cast drops the fraction for display: 7.9 prints as 7s, but the deadline below uses 7.9.
  log.line("starting the real engine for " +
           std::to_string(static_cast<long long>(options.seconds)) +
           "s \u2014 speak near the mic\u2026");

  std::function<CallCaptureConfig()> config = options.config;
  if (!config) {
    auto defaults = std::make_shared<JsonFileDefaults>(configFolder() / "lumo" / "defaults.json");
    // The settings are read once, so an edit to the file during the run changes nothing here.
    const CallCaptureConfig snapshot = CallCaptureConfig::fromDefaults(*defaults);
    config = [snapshot] { return snapshot; };
  }

  const fs::path modelDir =
      options.modelDir.empty() ? WhisperModel::supportDir() : options.modelDir;
  const auto best = WhisperModel::bestOnDisk(WhisperModel::Variant::small, modelDir);
  std::shared_ptr<Transcriber> transcriber;
  if (best && !whisperLibraryReady()) {
    lumo::log("call", "whisper library not loadable (" + whisperLibraryError() +
                          ") \u2014 using PocketSphinx");
  }
  // Testing best first also guards the dereference in the other branch.
  if (!best || !whisperLibraryReady()) {
    log.line("ASR = PocketSphinx (no whisper model on disk)");
    transcriber = std::make_shared<SystemSpeechTranscriber>("en-US", 16000);
  } else {
    log.line("ASR = whisper.cpp " + std::string(WhisperModel::shortName(*best)));
    transcriber = std::make_shared<WhisperTranscriber>(
        std::make_shared<CWhisperEngine>(), (modelDir / WhisperModel::fileName(*best)).string(),
        CallCaptureConfig::sanitizedLanguages(std::vector<std::string>{"en", "es"}), 5);
  }

  // Shared with the closing task, which may outlive the check when the end takes too long.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto shared = std::make_shared<Shared>();
  auto source = std::make_shared<LiveAudioSource>(options.pulseServer);
  auto controller = CallCaptureController::make({
      .audioSource = source,
      .transcriber = transcriber,
      .vad = VADGate{0.003f, 160},
      .config = config,
      .log = {},
      .clock = {},
      .nowISO = {},
      .diagnostics = nullptr,
      .onCallFinished =
          [shared, sharedLog](CallSession session) {
            // Gives the full count, though at most eight texts follow.
            sharedLog->line("FINISHED \u2014 segments assembled: " +
                            std::to_string(session.transcript.segments.size()));
            for (std::size_t i = 0; i < session.transcript.segments.size() && i < 8; ++i)
              sharedLog->line("  \u201c" + session.transcript.segments[i].text + "\u201d");
            // Set after the lines are logged, so the waiting thread wakes with the transcript
            // already written.
            std::lock_guard lock(shared->mutex);
            shared->finished = true;
            shared->done.notify_all();
          },
  });
  controller->callStarted("com.google.Chrome", "CaptureCheck", {});
  if (options.whileRunning) options.whileRunning();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(options.seconds));
  while (Clock::now() < deadline) {
    // The wait is cut at the deadline: 20 s gives about four counter lines, 7.9 s gives two, at 5
    // and 7.9.
    std::this_thread::sleep_until(std::min(Clock::now() + std::chrono::seconds(5), deadline));
    log.line("counters: " + controller->captureProvenance());
  }
  const CaptureHealth health = controller->captureHealth(CaptureHealthMonitor{100});
  if (health.isHealthy()) {
    log.line("verdict: HEALTHY");
  } else {
    std::string verdict = "verdict: " + health.warningTitle().value_or("");
    if (const auto detail = health.warningDetail()) verdict += " \u2014 " + *detail;
    log.line(verdict);
  }
  // Flushing and ending may take long, so they run apart from the bounded wait. The captured
  // pointer keeps the controller alive if the thread is detached.
  std::thread closing([controller] {
    controller->flush();
    controller->callEnded();
  });
  bool finished = false;
  {
    std::unique_lock lock(shared->mutex);
    // The predicate covers a call that finished before the wait began, as well as spurious
    // wake-ups.
    finished =
        shared->done.wait_for(lock, std::chrono::seconds(30), [&] { return shared->finished; });
  }
  // A call that is not handed over in time is left to finish on its own.
  finished ? closing.join() : closing.detach();
}

}  // namespace lumo
