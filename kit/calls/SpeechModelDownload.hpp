#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "kit/calls/WhisperModel.hpp"

namespace lumo {

// The speech model's download as the person sees it, one line wherever it is offered (the
// live call card, the health window): offered, running with its progress, failed with the
// reason, or in. A download starts only when the person asks, and again only when asked.
struct SpeechModelDownload {
  enum class Phase { offered, running, failed, ready };
  Phase phase = Phase::offered;
  WhisperModel::Variant variant = WhisperModel::Variant::small;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  std::string failure;  // why the last try failed

  // The line to show.
  std::string line() const;
  // Whether pressing the line starts a download (offered, or failed and to be retried).
  bool pressable() const { return phase == Phase::offered || phase == Phase::failed; }
};

}  // namespace lumo
