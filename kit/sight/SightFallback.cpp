#include "kit/sight/SightFallback.hpp"

namespace lumo {
namespace {

std::string logLine(std::string_view read, std::string_view bundleID, std::int32_t pid) {
  return "sight: " + std::string(read) + " " + std::string(bundleID) +
         " pid=" + std::to_string(pid);
}

}  // namespace

std::optional<std::string> SightFallback::focusedWindowText(std::int32_t pid,
                                                            std::string_view bundleID,
                                                            std::size_t cap) const {
  if (!config().isEnabled(bundleID)) return std::nullopt;
  log(logLine("text", bundleID, pid));
  return capture->windowText(pid, cap);
}

std::optional<std::vector<std::string>> SightFallback::focusedWindowRows(
    std::int32_t pid, std::string_view bundleID, const std::optional<std::string>& focusedTitle,
    std::size_t cap) const {
  if (!config().isEnabled(bundleID)) return std::nullopt;
  log(logLine("rows", bundleID, pid));
  return capture->windowRows(pid, focusedTitle, cap);
}

}  // namespace lumo
