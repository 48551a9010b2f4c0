#pragma once
#include <charconv>
#include <string>

namespace lumo {

// "%.2f" without the process locale: Qt may switch LC_NUMERIC to one with a decimal
// comma, and these texts are read by people and compared by tests.
inline std::string fixed2(double value) {
  // Room for the largest double written out in full (309 digits, sign, point, two
  // decimals): a hand-edited weight of 1e300 is still a number to print.
  char buffer[352];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "?";
  return std::string(buffer, result.ptr);
}

}  // namespace lumo
