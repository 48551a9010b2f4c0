#include "kit/catch/flow/SheetCellText.hpp"

#include <charconv>
#include <cmath>

#include "kit/base/Text.hpp"
#include "kit/catch/Money.hpp"

namespace lumo::SheetCellText {

std::string shortest(double value) {
  if (!std::isfinite(value)) return "";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string forText(std::string_view text) {
  if (text::isAscii(text) && text.size() <= kMaxCharacters) return std::string(text);
  return text::prefix(text::sanitizeUtf8(text), kMaxCharacters);
}

std::string forNumber(double value, std::optional<std::string_view> shown) {
  if (!shown) return shortest(value);
  const std::string text = forText(*shown);
  const std::string trimmed = text::trimWhitespace(text);
  if (trimmed.empty() || trimmed.find_first_not_of('#') == std::string::npos)
    return shortest(value);
  if (const auto read = Money::parse(trimmed)) {
    const double minor = std::round(value * 100.0);
    if (!std::isfinite(minor) || static_cast<double>(read->minor) != minor) return shortest(value);
  }
  return text;
}

}  // namespace lumo::SheetCellText
