/*
 * Turns on-screen text into hundredths plus a currency code, and formats such amounts back.
 * Money::parse peels the text in a fixed order: currency, parentheses, currency tokens and spaces,
 * suffix, minus sign, commas. What is left goes to exponentForm or plainForm, which apply the
 * suffix multiplier and report overflow as nullopt. Money::parse then applies the sign and the
 * range limit. Changing the order of the steps changes which texts are readable.
 */
#include "kit/catch/Money.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

// Bytes outside a-z pass unchanged, so UTF-8 sequences are left intact.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (asciiUpper(s[i]) != asciiUpper(prefix[i])) return false;
  return true;
}

// Where `token` (not empty) first occurs in `s` at or after `from`, ASCII letters matched
// in either case; npos when nowhere. Its first character is compared before the rest.
std::size_t findIgnoringAsciiCase(std::string_view s, std::string_view token, std::size_t from) {
  const char first = asciiUpper(token.front());
  // Adding on the left avoids the unsigned wrap that s.size() - token.size() would give for a
  // token longer than the text.
  for (std::size_t i = from; i + token.size() <= s.size(); ++i)
    if (asciiUpper(s[i]) == first && startsWithIgnoringAsciiCase(s.substr(i), token)) return i;
  return std::string_view::npos;
}

bool containsIgnoringAsciiCase(std::string_view s, std::string_view token) {
  return findIgnoringAsciiCase(s, token, 0) != std::string_view::npos;
}

// Removes every occurrence of `token`, ASCII letters matched in either case, each found
// left to right after the last one removed.
void removeAll(std::string& s, std::string_view token) {
  std::size_t match = findIgnoringAsciiCase(s, token, 0);
  if (match == std::string_view::npos) return;
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  // The search goes on in the original text, so a token formed by a removal stays: taking "USD"
  // out of "UUSDSD" leaves "USD". Copying the gaps into a second string also keeps a long text
  // with many matches from being shifted once per match.
  for (; match != std::string_view::npos; match = findIgnoringAsciiCase(s, token, i)) {
    out.append(s, i, match - i);
    i = match + token.size();
  }
  out.append(s, i, std::string::npos);
  s = std::move(out);
}

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string trimmed(std::string_view s) {
  if (!text::isAscii(s)) return text::trimWhitespace(s);
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Empty text passes, so a caller that needs a digit must check for that itself.
bool allAsciiDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal integer with an optional sign, read in full; nullopt when it does not fit.
std::optional<std::int64_t> readInteger(std::string_view s, bool allowSign) {
  bool negative = false;
  if (allowSign && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !allAsciiDigits(s)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    // Digits are added with the sign already on them, so the lowest 64-bit value can be read
    // although its positive counterpart does not fit.
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, negative ? -(c - '0') : (c - '0'), &value))
      return std::nullopt;
  }
  return value;
}

// An optional sign, digits and at most one ".": never hex, "inf", "nan" or a locale's
// own decimal mark.
std::optional<double> readMantissa(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::size_t digits = 0, dots = 0;
  for (char c : s) {
    if (c == '.') {
      ++dots;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  // At least one digit is required, so "." is no mantissa, whereas plainForm reads it as zero.
  if (digits == 0 || dots > 1) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

// Reads "1.37E+4" as 1.37 × 10^4 × 100 = 1,370,000 hundredths; `e` is the index of the exponent
// letter.
std::optional<std::int64_t> exponentForm(std::string_view s, std::size_t e,
                                         std::int64_t multiplier) {
  const auto mantissa = readMantissa(s.substr(0, e));
  if (!mantissa || !std::isfinite(*mantissa)) return std::nullopt;
  std::string_view exponentText = s.substr(e + 1);
  if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
  const auto exponent = readInteger(exponentText, true);
  // The bound is on the exponent itself, not the result: "1e-17" rounds to zero, while "1e-400" is
  // no amount.
  if (!exponent || *exponent > 17 || *exponent < -17) return std::nullopt;
  // Rounds halves away from zero, unlike plainForm: "1.5E-2" is 1.5 hundredths and becomes 2.
  const double value = std::round(*mantissa * std::pow(10.0, double(*exponent)) * 100.0);
  // Has to come before the cast below, because converting a double outside the 64-bit range to an
  // integer is undefined.
  if (!std::isfinite(value) || std::fabs(value) >= double(Money::limit)) return std::nullopt;
  std::int64_t minor = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(value), multiplier, &minor))
    return std::nullopt;
  return minor;
}

// Whole units, then at most two fraction characters as cents (one digit counts tens);
// further digits are dropped, not rounded.
std::optional<std::int64_t> plainForm(const std::string& s, std::int64_t multiplier) {
  std::string whole, fraction;
  if (text::isAscii(s)) {
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '.') {
        if (dot != std::string::npos) return std::nullopt;
        dot = i;
      } else if (s[i] < '0' || s[i] > '9') {
        return std::nullopt;
      }
    }
    // Every byte is a digit or the one dot: read both parts in place.
    const std::size_t wholeEnd = dot == std::string::npos ? s.size() : dot;
    std::int64_t units = 0;
    for (std::size_t i = 0; i < wholeEnd; ++i)
      if (__builtin_mul_overflow(units, 10, &units) ||
          __builtin_add_overflow(units, s[i] - '0', &units))
        return std::nullopt;
    std::int64_t cents = 0;
    // "10.5" gives 50 cents and "1.005" gives 0, while "1." has nothing after the dot and keeps 0.
    if (dot != std::string::npos && dot + 1 < s.size()) {
      cents = (s[dot + 1] - '0') * 10 + (dot + 2 < s.size() ? s[dot + 2] - '0' : 0);
    }
    // The suffix multiplies what is left after the cents are cut: "1.234k" is 123 hundredths ×
    // 1,000 = 123,000.
    std::int64_t minor = 0;
    if (__builtin_mul_overflow(units, 100, &minor) ||
        __builtin_add_overflow(minor, cents, &minor) ||
        __builtin_mul_overflow(minor, multiplier, &minor))
      return std::nullopt;
    return minor;
  } else {
    // Other numeric characters pass the shape test but no whole part reads them.
    const auto characters = text::characters(s);
    std::size_t dots = 0, dot = characters.size();
    for (std::size_t i = 0; i < characters.size(); ++i) {
      if (characters[i] == ".") {
        ++dots;
        dot = i;
      } else if (!text::isNumber(characters[i])) {
        return std::nullopt;
      }
    }
    if (dots > 1) return std::nullopt;
    for (std::size_t i = 0; i < dot; ++i) whole += characters[i];
    if (dots == 1) {
      std::vector<std::string> cents(characters.begin() + dot + 1, characters.end());
      if (cents.size() == 1) cents.push_back("0");
      for (std::size_t i = 0; i < cents.size() && i < 2; ++i) fraction += cents[i];
    }
  }
  if (whole.empty()) whole = "0";
  // Accepts ASCII digits alone, so a whole part in Arabic-Indic digits ends as no amount.
  const auto units = readInteger(whole, false);
  if (!units) return std::nullopt;
  // A missing or unreadable fraction counts as zero cents and does not reject the amount.
  const std::int64_t cents = readInteger(fraction, false).value_or(0);
  std::int64_t minor = 0;
  if (__builtin_mul_overflow(*units, 100, &minor) || __builtin_add_overflow(minor, cents, &minor) ||
      __builtin_mul_overflow(minor, multiplier, &minor))
    return std::nullopt;
  return minor;
}

// Negating as unsigned is defined even for the lowest 64-bit value, whose magnitude does not fit
// the signed type.
std::uint64_t magnitude(std::int64_t minor) {
  return minor < 0 ? std::uint64_t(0) - std::uint64_t(minor) : std::uint64_t(minor);
}

}  // namespace

std::optional<Money> Money::parse(std::string_view input) {
  std::string s = trimmed(input);
  if (s.empty()) return std::nullopt;
  // One walk tells which of the steps below can matter: a plain amount ("1,234.56") holds
  // no letter, mark, space or non-ASCII byte, and skips the currency and token work.
  bool letters = false, marks = false;
  for (char c : s) {
    if (c == '%') return std::nullopt;
    letters |= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    marks |= c == '$' || c == ' ' || static_cast<unsigned char>(c) >= 0x80;
  }

  std::string currency;
  if (letters || marks) {
    // "MX$" has to be tried before the bare "$" it contains. Letter codes count at the start only,
    // so "5 MXN" names no currency, and "EUR 5" names none either because the euro is known by its
    // sign.
    if (containsIgnoringAsciiCase(s, "MX$") || startsWithIgnoringAsciiCase(s, "MXN")) {
      currency = "MXN";
    } else if (text::contains(s, "€")) {
      currency = "EUR";
    } else if (text::contains(s, "£")) {
      currency = "GBP";
    } else if (s.find('$') != std::string::npos) {
      currency = "USD";
    } else if (startsWithIgnoringAsciiCase(s, "USD")) {
      currency = "USD";
    }
  }

  bool negative = false;
  // Parentheses must be outermost. A minus inside them flips the sign back, so "(-5)" is 500,
  // while "-(5)" keeps its parentheses and is unreadable.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    s = s.substr(1, s.size() - 2);
    negative = true;
  }
  if (letters || marks) {
    // Order matters: "MX$" goes before "$", which would otherwise leave "MX" behind. A removal can
    // also form a later token: "UMXNSD100" becomes "USD100", then "100".
    for (std::string_view token : {"MX$", "MXN", "USD", "EUR", "GBP", "$", "€", "£", " "}) {
      const bool letterToken = token.size() == 3 && token[0] >= 'A' && token[0] <= 'Z';
      if (letterToken ? !letters : s.find(token) == std::string::npos) continue;
      removeAll(s, token);
    }
  }

  // Looked for after the tokens are gone, so the suffix in "5k USD" is last by now. One letter is
  // taken: "5kk" leaves "5k", which is unreadable.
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
  // With the symbol already removed, "-$500" and "$-5" both have the minus in front here.
  if (!s.empty() && s.front() == '-') {
    s.erase(0, 1);
    negative = !negative;
  }
  // Commas go wherever they stand, with no check of grouping: "1.234,56" becomes "1.23456" and
  // reads as 123 hundredths.
  std::erase(s, ',');
  if (s.empty()) return std::nullopt;

  std::size_t e = std::string::npos;
  for (std::size_t i = 0; i < s.size() && e == std::string::npos; ++i)
    if (s[i] == 'e' || s[i] == 'E') e = i;
  const auto minor =
      e != std::string::npos ? exponentForm(s, e, multiplier) : plainForm(s, multiplier);
  // The lower bound matters for the exponent form, whose mantissa may carry a sign of its own.
  if (!minor || *minor >= limit || *minor <= -limit) return std::nullopt;
  return Money{negative ? -*minor : *minor, currency};
}

std::string Money::symbol(std::string_view currency) {
  std::string code(currency);
  for (char& c : code) c = asciiUpper(c);
  if (code == "USD") return "$";
  if (code == "MXN") return "MX$";
  if (code == "EUR") return "€";
  if (code == "GBP") return "£";
  return "";
}

std::string Money::display() const {
  // Splitting the magnitude and writing the sign separately keeps the minus on amounts below one
  // unit: -5 shows as "-0.05".
  const std::uint64_t m = magnitude(minor);
  const std::string digits = std::to_string(m / 100);
  std::string whole;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: "13618" gets it
    // before index 2, giving "13,618".
    if (i > 0 && (digits.size() - i) % 3 == 0) whole += ',';
    whole += digits[i];
  }
  const std::uint64_t cents = m % 100;
  return std::string(minor < 0 ? "-" : "") + symbol(currency) + whole + "." +
         (cents < 10 ? "0" : "") + std::to_string(cents);
}

std::string Money::shortText() const {
  std::string out = display();
  // Whole amounts end in ".00", the three characters cut here.
  if (minor % 100 == 0) out.resize(out.size() - 3);
  return out;
}

std::string describe(const Money& money) {
  return "Money{" + std::to_string(money.minor) + " " + money.currency + "}";
}

// The lowest 64-bit value has no positive counterpart, so it becomes the highest one, one
// hundredth short of its true magnitude.
Money Money::abs() const {
  if (minor == std::numeric_limits<std::int64_t>::min())
    return {std::numeric_limits<std::int64_t>::max(), currency};
  return {minor < 0 ? -minor : minor, currency};
}

}  // namespace lumo
