#pragma once
#include <cstddef>
#include <string_view>
#include "kit/guards/Redactor.hpp"

namespace lumo {

// Whether a word or domain may become a space's signal: short enough to read, not an
// address, not a number or a sentence, and nothing the redactor would mask.
struct SignalToken {
  static constexpr std::size_t maxLen = 40;  // characters

  // Trimmed of white space: 3 to 40 characters, no "@", at most five number characters,
  // fewer than three blank-separated words, unchanged by the redactor (a redaction that
  // cannot finish counts as a change).
  static bool valid(std::string_view token, const Redactor& redactor = Redactor::shared());
};

}  // namespace lumo
