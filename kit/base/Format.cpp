/*
 * Formats in two passes under the C locale, set for the calling thread alone: the first measures,
 * the second writes, then the previous locale returns.
 */
#include "kit/base/Format.hpp"

#include <locale.h>

#include <cstdarg>
#include <cstdio>

namespace lumo {

std::string formatC(const char* format, ...) {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t previous = ::uselocale(c);
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // The extra byte holds vsnprintf's terminator and is cut off below.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  ::uselocale(previous);
  return out;
}

}  // namespace lumo
