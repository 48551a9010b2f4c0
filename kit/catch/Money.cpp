#include "kit/catch/Money.hpp"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Removes every occurrence of `token`, ASCII letters matched in either case.
std::string removeAll(std::string_view s, std::string_view token) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + token.size() <= s.size() && equalsIgnoringAsciiCase(s.substr(i, token.size()), token)) {
      i += token.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// A decimal integer with an optional sign, read in full; nullopt when it does not fit.
std::optional<std::int64_t> readInteger(std::string_view s, bool allowSign) {
  bool negative = false;
  if (allowSign && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, negative ? -(c - '0') : (c - '0'), &value))
      return std::nullopt;
  }
  return value;
}

// A floating-point number in the C locale, read in full, without leading white space.
std::optional<double> readDouble(const std::string& s) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
  char* end = nullptr;
  const double value = strtod_l(s.c_str(), &end, c);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Money> Money::parse(std::string_view input) {
  std::string s = text::trimWhitespace(input);
  if (s.empty() || text::contains(s, "%")) return std::nullopt;

  std::string currency;
  const std::string upper = text::toUpper(s);
  if (text::contains(upper, "MX$") || text::startsWith(upper, "MXN")) {
    currency = "MXN";
  } else if (text::contains(s, "€")) {
    currency = "EUR";
  } else if (text::contains(s, "£")) {
    currency = "GBP";
  } else if (text::contains(s, "$")) {
    currency = "USD";
  } else if (text::startsWith(upper, "USD")) {
    currency = "USD";
  }

  bool negative = false;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    s = s.substr(1, s.size() - 2);
    negative = true;
  }
  for (std::string_view token : {"MX$", "MXN", "USD", "EUR", "GBP", "$", "€", "£", " "})
    s = removeAll(s, token);

  std::int64_t multiplier = 1;
  if (!s.empty()) {
    switch (s.back()) {
      case 'k':
      case 'K':
        multiplier = 1'000;
        break;
      case 'm':
      case 'M':
        multiplier = 1'000'000;
        break;
      case 'b':
      case 'B':
        multiplier = 1'000'000'000;
        break;
      default:
        break;
    }
    if (multiplier != 1) s.pop_back();
  }
  if (!s.empty() && s.front() == '-') {
    s.erase(0, 1);
    negative = !negative;
  }
  s = text::replaceAll(s, ",", "");
  if (s.empty()) return std::nullopt;

  std::int64_t minor = 0;
  if (const auto e = s.find_first_of("eE"); e != std::string::npos) {
    const auto mantissa = readDouble(s.substr(0, e));
    if (!mantissa || !std::isfinite(*mantissa)) return std::nullopt;
    std::string_view exponentText = std::string_view(s).substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    const auto exponent = readInteger(exponentText, true);
    if (!exponent || *exponent > 17 || *exponent < -17) return std::nullopt;
    const double value = std::round(*mantissa * std::pow(10.0, double(*exponent)) * 100.0);
    if (!std::isfinite(value) || std::fabs(value) >= 9e18) return std::nullopt;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(value), multiplier, &minor))
      return std::nullopt;
  } else {
    const auto characters = text::characters(s);
    std::size_t dots = 0, dot = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (characters[i] == ".") {
        ++dots;
        dot = i;
      } else if (!text::isNumber(characters[i])) {
        return std::nullopt;
      }
    }
    if (dots > 1) return std::nullopt;
    std::string whole = s, fraction;
    if (dots == 1) {
      whole.clear();
      for (std::size_t i = 0; i < dot; ++i) whole += characters[i];
      std::vector<std::string> fractionCharacters(characters.begin() + dot + 1, characters.end());
      if (fractionCharacters.size() == 1) fractionCharacters.push_back("0");
      for (std::size_t i = 0; i < fractionCharacters.size() && i < 2; ++i)
        fraction += fractionCharacters[i];
    }
    if (whole.empty()) whole = "0";
    const auto units = readInteger(whole, false);
    if (!units) return std::nullopt;
    const std::int64_t cents = readInteger(fraction, false).value_or(0);
    if (__builtin_mul_overflow(*units, 100, &minor) ||
        __builtin_add_overflow(minor, cents, &minor) ||
        __builtin_mul_overflow(minor, multiplier, &minor))
      return std::nullopt;
  }
  return Money{negative ? -minor : minor, currency};
}

}  // namespace lumo
