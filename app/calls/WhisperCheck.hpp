#pragma once
// A command-line run mode: transcribes one recording with the whisper transcriber and prints
// the segments, to judge a model, a language setting or a beam on a known file. Segment lines
// go to standard output, everything else to standard error; the exit status tells the
// outcome (0 recognised, 1 error, 2 cannot convert, 3 no transcriber, 4 nothing recognised).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/calls/CallSegment.hpp"
#include "kit/calls/Transcriber.hpp"
#include "kit/calls/WhisperModel.hpp"

namespace lumo {

struct WhisperCheck {
  struct Settings {
    std::string path;
    WhisperModel::Variant model = WhisperModel::Variant::small;
    int beam = 5;
    std::vector<std::string> languages;
    bool chunked = false;
    bool bench = false;
  };

  // Runs the check and ends the process when LUMO_WHISPER_CHECK is set and not empty;
  // otherwise returns false.
  static bool runIfRequested();
  // The settings from the environment; nullopt when the mode is off.
  static std::optional<Settings> settingsFromEnvironment();
  // The check itself; returns the exit status.
  static int run(const Settings& settings, const WhisperModel::Source& source = {});

  // A signed decimal integer that fits 32 bits; anything else (blank, "abc", " 3",
  // "99999999999") is 5.
  static int parseBeam(const char* value);
  // "auto" (exactly) for the default languages; else the comma-separated list, cleaned.
  static std::vector<std::string> parseLanguages(const char* value);

  // The recording as 16 kHz mono (channels averaged, resampled in 4,096-frame blocks).
  // Throws lumo::Error when the file cannot be opened as audio; nullopt when the conversion
  // cannot be set up.
  static std::optional<std::vector<float>> loadPCM16kMono(const std::filesystem::path& file);
  // The recording fed through a real capture controller in 4,096-sample slices on `them`,
  // with a clock that advances one slice per read.
  static std::vector<CallSegment> runChunked(const std::vector<float>& pcm,
                                             std::shared_ptr<Transcriber> transcriber);
};

}  // namespace lumo
