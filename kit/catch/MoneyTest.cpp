#include "kit/catch/Money.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct Reading {
  std::string text;
  std::optional<Money> expected;
};

TEST(Money, ParsesOnScreenAmounts) {
  const Reading cases[] = {
      {"1234", Money{123400, ""}},
      {"$1,234.56", Money{123456, "USD"}},
      {"USD 50", Money{5000, "USD"}},
      {"(1,234.50)", Money{-123450, ""}},
      {"-$500", Money{-50000, "USD"}},
      {"$18.4k", Money{1840000, "USD"}},
      {"1.1M", Money{110000000, ""}},
      {"MX$2,000", Money{200000, "MXN"}},
      {"mx$5", Money{500, "MXN"}},
      {"€5", Money{500, "EUR"}},
      {"£7", Money{700, "GBP"}},
      {"EUR 5", Money{500, ""}},
      {"5 MXN", Money{500, ""}},
      // Codes go one after another, each everywhere and in either case, before "$" and
      // spaces: what one removal joins, a later one may remove.
      {"mxnMXN5", Money{500, "MXN"}},
      {"UMXNSD100", Money{10000, ""}},
      {"UU$SD1", std::nullopt},
      {"$ 1 $ 2", Money{1200, "USD"}},
      {"usd1usd", Money{100, "USD"}},
      {"10.5", Money{1050, ""}},
      {"1.5", Money{150, ""}},
      {"1.", Money{100, ""}},
      {".5", Money{50, ""}},
      {"1.005", Money{100, ""}},
      {"1.999", Money{199, ""}},
      {"1.234k", Money{123000, ""}},
      {"1 234", Money{123400, ""}},
      {"1.234,56", Money{123, ""}},
      {"(-5)", Money{500, ""}},
      {"-(5)", std::nullopt},
      {"$-5", Money{-500, "USD"}},
      {"1.37E+4", Money{1370000, ""}},
      {"2.3E+4", Money{2300000, ""}},
      {"3.67e+4", Money{3670000, ""}},
      {"8000.0", Money{800000, ""}},
      {"1.5E-2", Money{2, ""}},
      {"1e-400", std::nullopt},  // the exponent is beyond 17
      {"1e-17", Money{0, ""}},
      {"1e++5", Money{10000000, ""}},
      {"  $500\n", Money{50000, "USD"}},
      {"\u00A0$500\u202F", Money{50000, "USD"}},  // no-break spaces at the ends trim
      {"−500", std::nullopt},                     // U+2212 is not the hyphen-minus sign
      {"22%", std::nullopt},
      {"Q3", std::nullopt},
      {".", Money{0, ""}},  // no digit, but every character is allowed
      {"--5", std::nullopt},
      {"+5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e18", std::nullopt},
      {"9e16", std::nullopt},  // reaches 9×10^18 hundredths
      {"8.5e16", Money{8500000000000000000, ""}},
      {"5e", std::nullopt},
      {"e5", std::nullopt},
      {".", Money{0, ""}},  // no digit, but every character is allowed
      {"..", std::nullopt},
      {"", std::nullopt},
      {"()", std::nullopt},
      {"($)", std::nullopt},
      {"(5", std::nullopt},
      {"5)", std::nullopt},
      {"1k5", std::nullopt},
      {"5kk", std::nullopt},
      {".", Money{0, ""}},                   // no digit, but every character is allowed
      {"1\u00A0234", std::nullopt},          // a no-break space inside stays and is unreadable
      {"\u0661\u0662\u0663", std::nullopt},  // Arabic-Indic digits are not ASCII
      {"\uFF11\uFF12", std::nullopt},        // nor full-width ones
      {"1.5\u0301", Money{100, ""}},         // a mark makes the cents unreadable, not the amount
      {"1234567890123456789012345678901234567890", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$92,233,720,368,547,758.08", std::nullopt},
      {"9223372036854775807k", std::nullopt},
      {"92233720368547758k", std::nullopt},  // fits alone, overflows with the suffix
      {"90000000000000000", std::nullopt},   // 9×10^18 hundredths exactly
      // The exponent's mantissa is plain decimal: no hex, infinity or not-a-number.
      {"0x1p1e2", std::nullopt},
      {"infe1", std::nullopt},
      {"nane1", std::nullopt},
      {"+1e5", Money{10000000, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(Money::parse(c.text), c.expected) << c.text;
}

TEST(Money, AMegabyteOfDigitsIsNoAmount) {
  EXPECT_EQ(Money::parse(std::string(1 << 20, '7')), std::nullopt);
  EXPECT_EQ(Money::parse("$" + std::string(1 << 20, ' ') + "5"), (Money{500, "USD"}));
}

TEST(Money, DisplaysWithSymbolCommasAndCents) {
  struct Case {
    Money money;
    std::string display, shortText;
  };
  const Case cases[] = {
      {{1361800, "USD"}, "$13,618.00", "$13,618"},
      {{-123450, "USD"}, "-$1,234.50", "-$1,234.50"},
      {{100000, ""}, "1,000.00", "1,000"},
      {{200000, "MXN"}, "MX$2,000.00", "MX$2,000"},
      {{7, "EUR"}, "€0.07", "€0.07"},
      {{5, "USD"}, "$0.05", "$0.05"},
      {{99999999900, "GBP"}, "£999,999,999.00", "£999,999,999"},
      {{1370000, "USD"}, "$13,700.00", "$13,700"},
      {{500, "CAD"}, "5.00", "5"},
      {{-100, "usd"}, "-$1.00", "-$1"},
      {{INT64_MIN, ""}, "-92,233,720,368,547,758.08", "-92,233,720,368,547,758.08"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.money.display(), c.display) << c.display;
    EXPECT_EQ(c.money.shortText(), c.shortText) << c.display;
  }
  EXPECT_EQ((Money{INT64_MIN, "USD"}).abs(), (Money{INT64_MAX, "USD"}));
  EXPECT_EQ((Money{-5, "EUR"}).abs(), (Money{5, "EUR"}));
}

TEST(Money, OrdersByAmountAloneButComparesCurrency) {
  const Money usd{500, "USD"}, eur{500, "EUR"};
  EXPECT_NE(usd, eur);
  EXPECT_FALSE(usd < eur);
  EXPECT_FALSE(eur < usd);
  EXPECT_LT((Money{100, "EUR"}), usd);
}

}  // namespace
}  // namespace lumo
