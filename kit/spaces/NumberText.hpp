#pragma once
#include <charconv>
#include <string>

namespace lumo {

// "%.2f" without the process locale: Qt may switch LC_NUMERIC to one with a decimal
// comma, and these texts are read by people and compared by tests.
inline std::string fixed2(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

}  // namespace lumo
