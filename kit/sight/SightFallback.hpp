#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/sight/SightCapturing.hpp"
#include "kit/sight/SightConfig.hpp"

namespace lumo {

// The gate around screen reading: each read re-reads the config, so a change of the
// enabled list takes effect at the next read; an application off the list gets nothing and
// nothing is captured. Each allowed read logs one line before it captures, so the log
// records attempts.
struct SightFallback {
  std::shared_ptr<SightCapturing> capture;
  std::function<SightConfig()> config;        // callable from any thread
  std::function<void(std::string_view)> log;  // callable from any thread

  std::optional<std::string> focusedWindowText(std::int32_t pid, std::string_view bundleID,
                                               std::size_t cap) const;
  // The same read, with the id of the window it took.
  std::optional<WindowRead> focusedWindowRead(std::int32_t pid, std::string_view bundleID,
                                              std::size_t cap) const;
  std::optional<std::vector<std::string>> focusedWindowRows(
      std::int32_t pid, std::string_view bundleID, const std::optional<std::string>& focusedTitle,
      std::size_t cap) const;
};

}  // namespace lumo
