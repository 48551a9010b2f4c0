#pragma once
// Which content the sample sources give: the Arabic set when the run's locale is Arabic
// (as the C library reads it: LC_ALL, then LC_MESSAGES, then LANG), so a right-to-left
// preview shows right-to-left content, not English laid out right to left.
#include <cstdlib>
#include <string_view>

namespace lumo {

inline bool arabicSamples() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string_view(value).substr(0, 2) == "ar";
  }
  return false;
}

// `english` in every locale but Arabic, where `arabic`.
inline const char* sampleText(const char* english, const char* arabic) {
  return arabicSamples() ? arabic : english;
}

}  // namespace lumo
