#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Reads text off one window of a process. Every failure (no display, no window, a failed
// capture or recognition) is none; reads may block for seconds, so callers keep them off
// the main thread, and several may run at once.
class SightCapturing {
 public:
  virtual ~SightCapturing() = default;
  // The largest window's text, at most `cap` characters.
  virtual std::optional<std::string> windowText(std::int32_t pid, std::size_t cap) = 0;
  // The visual rows of the window titled `focusedTitle` (else the largest), top first, at
  // most `cap` of them.
  virtual std::optional<std::vector<std::string>> windowRows(
      std::int32_t pid, const std::optional<std::string>& focusedTitle, std::size_t cap) = 0;
};

}  // namespace lumo
