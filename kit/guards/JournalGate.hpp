#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include "kit/guards/Redactor.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/perception/Observation.hpp"
#include "kit/perception/PerceptionPolicy.hpp"

namespace lumo {

// The last check between a captured frame and the day journal: refuses what the
// perception policy blocks, masks secrets in the title and text, keeps text only where
// the space's cloud policy allows it, and caps it.
struct JournalGate {
  static constexpr std::size_t textCap = 1500;  // characters (grapheme clusters)

  // A one-frame observation (n = 1), or nullopt when the policy blocks the frame (judged
  // on the unredacted title). Text: trimmed, redacted, then cut to `textCap`; kept unless
  // `policy` is on-device-only. Title: redacted, neither trimmed nor cut, kept under every
  // policy; an empty title is dropped. When the redactor refuses a text or title (time
  // limit), that field is left out: nothing unredacted is journaled.
  static std::optional<Observation> prepare(
      const std::string& app, const std::string& appName, const std::optional<std::string>& title,
      const std::optional<std::string>& rawText, const std::optional<std::string>& space,
      CloudPolicy policy, const std::string& at, const std::string& until,
      const PerceptionPolicy& perceptionPolicy, const Redactor& redactor);
};

}  // namespace lumo
