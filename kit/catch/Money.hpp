#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace lumo {

// An amount as the operator sees it on screen: whole hundredths of the currency unit
// (every currency has two decimals here) and an upper-case currency code, empty when the
// text named none.
struct Money {
  std::int64_t minor = 0;
  std::string currency;

  // Amounts of this many hundredths or more, either sign, are out of range: sums of a
  // sheet's rows then stay far from the 64-bit limit.
  static constexpr std::int64_t limit = 9'000'000'000'000'000'000;

  // The one amount a cell or line of text holds, written the way spreadsheets, invoices
  // and financial models show it ("$1,234.56", "(1,200)", "$18.4k", "1.37E+4", "MX$2,000").
  // Percentages, dates, words and anything at or beyond `limit` read as no amount. Plain
  // ASCII text is read without touching ICU.
  static std::optional<Money> parse(std::string_view text);

  // "$" for USD, "MX$", "€", "£"; every other code (the empty one too) has none.
  static std::string symbol(std::string_view currency);
  // Sign, symbol, thousands commas, two decimals: "-$1,234.50", "1,000.00".
  std::string display() const;
  // `display` without ".00" on whole amounts: "$13,618", "-$1,234.50".
  std::string shortText() const;
  Money abs() const;

  bool operator==(const Money&) const = default;
  // Ordering compares the amounts alone: the currency is not a magnitude.
  bool operator<(const Money& other) const { return minor < other.minor; }
  bool operator<=(const Money& other) const { return minor <= other.minor; }
  bool operator>(const Money& other) const { return minor > other.minor; }
  bool operator>=(const Money& other) const { return minor >= other.minor; }
};

// For test failure messages: "Money{-123450 USD}".
std::string describe(const Money& money);
inline void PrintTo(const Money& money, std::ostream* os) { *os << describe(money); }

}  // namespace lumo

template <>
struct std::hash<lumo::Money> {
  std::size_t operator()(const lumo::Money& m) const noexcept {
    return std::hash<std::int64_t>{}(m.minor) * 31 + std::hash<std::string>{}(m.currency);
  }
};
