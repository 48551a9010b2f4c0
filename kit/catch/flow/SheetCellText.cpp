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

namespace {

// ASCII holds no white space beyond these, so an ASCII text is trimmed in place.
bool isAsciiWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && isAsciiWhite(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiWhite(s.back())) s.remove_suffix(1);
  return s;
}

// Whether the shown text (already trimmed) stands for the cell's number: not all "#", and
// not read as another amount.
bool showsValue(std::string_view trimmed, double value) {
  if (trimmed.empty() || trimmed.find_first_not_of('#') == std::string_view::npos) return false;
  if (const auto read = Money::parse(trimmed)) {
    const double minor = std::round(value * 100.0);
    return std::isfinite(minor) && static_cast<double>(read->minor) == minor;
  }
  return true;
}

}  // namespace

std::string forNumber(double value, std::optional<std::string_view> shown) {
  if (!shown) return shortest(value);
  // Most cells are short ASCII: judged on a view, copied only when kept.
  if (text::isAscii(*shown) && shown->size() <= kMaxCharacters)
    return showsValue(trimAscii(*shown), value) ? std::string(*shown) : shortest(value);
  std::string text = forText(*shown);
  return showsValue(text::trimWhitespace(text), value) ? text : shortest(value);
}

}  // namespace lumo::SheetCellText
