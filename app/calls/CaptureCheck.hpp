#pragma once
// A diagnostic run mode: the real call-capture path (live source, controller, voice gate,
// on-device recogniser) for a few seconds while the operator speaks, with per-channel
// counters, a dead-air verdict and what text came out. Lines go to standard output and to
// "$TMPDIR/lumo-capture-check.log".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kit/calls/CallCaptureConfig.hpp"

namespace lumo {

struct CaptureCheck {
  struct Options {
    double seconds = 20;
    std::string pulseServer;                    // empty: the default server
    std::filesystem::path modelDir;             // empty: WhisperModel::supportDir()
    std::function<CallCaptureConfig()> config;  // empty: the operator's settings
    std::function<void()> whileRunning;         // called once the call is open (tests play audio)
  };

  // Runs when LUMO_CAPTURE_CHECK is set (any value) and returns true; false at once otherwise.
  static bool runIfRequested();
  static void run(const Options& options);

  // strtod in the C locale over the whole text, else 20; clamped to 5…120 (NaN: 20).
  static double runLength(const char* value);
  static std::filesystem::path logPath();
};

}  // namespace lumo
