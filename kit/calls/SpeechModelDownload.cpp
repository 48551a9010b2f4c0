/*
 * Turns the download's phase into the one line shown, drawing on the size, the progress counts or
 * the failure text as that phase needs.
 */
#include "kit/calls/SpeechModelDownload.hpp"

namespace lumo {

std::string SpeechModelDownload::line() const {
  switch (phase) {
    case Phase::offered:
      return "Transcribed by the built-in recogniser \u2014 download the speech model (~" +
             std::string(WhisperModel::approximateSize(variant)) +
             ") for better transcripts  \u203a";
    case Phase::running:
      return WhisperModel::progressLine(received, total);
    case Phase::failed:
      return "The speech model did not download: " + failure + "  \u203a  Try again";
    case Phase::ready:
      return "The speech model is in \u2014 the next call uses it";
  }
  // Reached only if `phase` holds none of the four enumerators; the switch has no default.
  return {};
}

}  // namespace lumo
