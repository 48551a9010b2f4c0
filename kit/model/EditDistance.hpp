#pragma once
#include <cstdint>
#include <string_view>

namespace lumo {

struct EditDistance {
  // Levenshtein distance over user-perceived characters, two characters being equal when
  // canonically equivalent ("é" precomposed equals "e" + combining acute).
  static std::int64_t levenshtein(std::string_view a, std::string_view b);
};

}  // namespace lumo
