#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// An amount as the operator sees it on screen: whole hundredths of the currency unit
// (every currency has two decimals here) and an upper-case currency code, empty when the
// text named none.
struct Money {
  std::int64_t minor = 0;
  std::string currency;

  // The one amount a cell or line of text holds, written the way spreadsheets, invoices
  // and financial models show it ("$1,234.56", "(1,200)", "$18.4k", "1.37E+4", "MX$2,000").
  // Percentages, dates, words and anything beyond the 64-bit range read as no amount.
  static std::optional<Money> parse(std::string_view text);

  bool operator==(const Money&) const = default;
  // Ordering compares the amounts alone: the currency is not a magnitude.
  bool operator<(const Money& other) const { return minor < other.minor; }
  bool operator<=(const Money& other) const { return minor <= other.minor; }
  bool operator>(const Money& other) const { return minor > other.minor; }
  bool operator>=(const Money& other) const { return minor >= other.minor; }
};

}  // namespace lumo
