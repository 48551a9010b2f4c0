#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Text read off one window, and which window that was: a read takes seconds, and what is
// in front by then says nothing about where the text came from.
struct WindowRead {
  std::uint32_t window = 0;  // the window system's id of the window read
  std::string text;
  bool operator==(const WindowRead&) const = default;
};

// Reads text off one window of a process. Every failure (no display, no window, a failed
// capture or recognition) is none; reads may block for seconds, so callers keep them off
// the main thread, and several may run at once.
class SightCapturing {
 public:
  virtual ~SightCapturing() = default;
  // The largest window's text, at most `cap` characters, with that window's id.
  virtual std::optional<WindowRead> readWindowText(std::int32_t pid, std::size_t cap) = 0;
  std::optional<std::string> windowText(std::int32_t pid, std::size_t cap) {
    auto read = readWindowText(pid, cap);
    if (!read) return std::nullopt;
    return std::move(read->text);
  }
  // The visual rows of the window titled `focusedTitle` (else the largest), top first, at
  // most `cap` of them.
  virtual std::optional<std::vector<std::string>> windowRows(
      std::int32_t pid, const std::optional<std::string>& focusedTitle, std::size_t cap) = 0;
};

}  // namespace lumo
