/*
 * Cuts the text into lines and each line into tab-separated fields using views, and copies strings
 * only once a line has passed both checks: exactly five fields, and a fifth that decimal accepts.
 * A failed check moves on to the next line, so the rows keep the order of the text.
 */
#include "kit/hands/InsertLog.hpp"

#include <array>
#include <charconv>
#include <optional>

namespace lumo {
namespace {

// An optional sign, at least one ASCII digit, nothing else, within 64 bits.
std::optional<std::int64_t> decimal(std::string_view field) {
  // Digits are checked on this copy before the "+" is dropped from field: "+-5" leaves "-5" here
  // and is refused, where from_chars alone would read it as -5.
  std::string_view digits = field;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars takes "-" but not "+"; the digits were checked above.
  if (field.front() == '+') field.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<InsertLogRow> InsertLog::parse(std::string_view text) {
  std::vector<InsertLogRow> rows;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.empty()) continue;

    std::array<std::string_view, 5> fields;
    std::size_t count = 0, start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      // Fields past the fifth are counted but not stored, so a six-field line ends with count 6
      // and is skipped without writing past the array.
      if (count < fields.size())
        fields[count] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
      ++count;
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (count != fields.size()) continue;
    const auto length = decimal(fields[4]);
    if (!length) continue;
    rows.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                    fields[3] == "local", *length});
  }
  return rows;
}

}  // namespace lumo
