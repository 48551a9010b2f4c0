#include "kit/catch/Money.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

struct Reading {
  const char* text;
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
      {"10.5", Money{1050, ""}},
      {"1.", Money{100, ""}},
      {".5", Money{50, ""}},
      {"1.005", Money{100, ""}},
      {"1.999", Money{199, ""}},
      {"1.234k", Money{123000, ""}},
      {"1 234", Money{123400, ""}},
      {"1.234,56", Money{123, ""}},
      {"(-5)", Money{500, ""}},
      {"1.37E+4", Money{1370000, ""}},
      {"3.67e+4", Money{3670000, ""}},
      {"8000.0", Money{800000, ""}},
      {"1.5E-2", Money{2, ""}},
      {"  $500\n", Money{50000, "USD"}},
      {"−500", std::nullopt},  // U+2212 is not the hyphen-minus sign
      {"22%", std::nullopt},
      {"Q3", std::nullopt},
      {"—", std::nullopt},
      {"--5", std::nullopt},
      {"+5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e18", std::nullopt},
      {"9e16", std::nullopt},
      {"5e", std::nullopt},
      {"", std::nullopt},
      {"()", std::nullopt},
      {"$", std::nullopt},
      {"1\u00A0234", std::nullopt},          // a no-break space stays and makes it unreadable
      {"\u0661\u0662\u0663", std::nullopt},  // Arabic-Indic digits are not ASCII
      {"1234567890123456789012345678901234567890", std::nullopt},
      {"92233720368547758k", std::nullopt},  // fits alone, overflows with the suffix
  };
  for (const auto& c : cases) EXPECT_EQ(Money::parse(c.text), c.expected) << c.text;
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
