#include "kit/sight/SightFallback.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <cstdint>

namespace lumo {
namespace {

// Any X client names its own class, so a control character or line separator in the id
// (a tab or line feed included) becomes "?": one entry stays one line of the log.
std::string logLine(std::string_view read, std::string_view bundleID, std::int32_t pid) {
  std::string id;
  const auto length = static_cast<std::int32_t>(bundleID.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bundleID.data(), i, length, c);
    const std::int8_t type = c < 0 ? static_cast<std::int8_t>(U_CONTROL_CHAR) : u_charType(c);
    if (type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) {
      id += '?';
    } else {
      id.append(bundleID.substr(start, i - start));
    }
  }
  return "sight: " + std::string(read) + " " + id + " pid=" + std::to_string(pid);
}

}  // namespace

std::optional<std::string> SightFallback::focusedWindowText(std::int32_t pid,
                                                            std::string_view bundleID,
                                                            std::size_t cap) const {
  auto read = focusedWindowRead(pid, bundleID, cap);
  if (!read) return std::nullopt;
  return std::move(read->text);
}

std::optional<WindowRead> SightFallback::focusedWindowRead(std::int32_t pid,
                                                           std::string_view bundleID,
                                                           std::size_t cap) const {
  if (!config().isEnabled(bundleID)) return std::nullopt;
  log(logLine("text", bundleID, pid));
  return capture->readWindowText(pid, cap);
}

std::optional<std::vector<std::string>> SightFallback::focusedWindowRows(
    std::int32_t pid, std::string_view bundleID, const std::optional<std::string>& focusedTitle,
    std::size_t cap) const {
  if (!config().isEnabled(bundleID)) return std::nullopt;
  log(logLine("rows", bundleID, pid));
  return capture->windowRows(pid, focusedTitle, cap);
}

}  // namespace lumo
