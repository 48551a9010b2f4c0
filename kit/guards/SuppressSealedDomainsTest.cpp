#include "kit/guards/SuppressSealedDomains.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace lumo {
namespace {

struct Case {
  std::optional<std::string> input;
  bool sealed;
};

void expectHosts(const std::vector<Case>& cases) {
  const auto config = SealedSetConfig::defaultOn();
  for (const auto& c : cases) {
    EXPECT_EQ(SuppressSealedDomains::isSealed(c.input, config), c.sealed)
        << c.input.value_or("<none>");
  }
}

void expectTitles(const std::vector<Case>& cases) {
  const auto config = SealedSetConfig::defaultOn();
  for (const auto& c : cases) {
    EXPECT_EQ(SuppressSealedDomains::titleSuggestsSealed(c.input, config), c.sealed)
        << c.input.value_or("<none>");
  }
}

SealedSetConfig withOff(const std::string& category) {
  auto config = SealedSetConfig::defaultOn();
  config.setEnabled(category, false);
  return config;
}

TEST(SuppressSealedDomains, SealsListedDomainsAndTheirSubdomains) {
  expectHosts({
      {"chase.com", true},
      {"secure.chase.com", true},
      {"a.b.secure.chase.com", true},
      {"bitwarden.com", true},
      {"vault.bitwarden.com", true},
      {"nu.com.mx", true},
      {"bitso.com", true},
      {"mercadopago.com.mx", true},
      {"americanexpress.com", true},
      {"schwab.com", true},
      {"fidelity.com", true},
      {"binance.com", true},
      {"kraken.com", true},
      {"mychart.org", true},
      {"notion.so", false},
      {"github.com", false},
      {"purchase.com", false},  // ends with the letters of a listed domain, no dot before
      {"notchase.com", false},
      {"chase.com.evil.example", false},
  });
}

TEST(SuppressSealedDomains, ReadsTheHostHowEverItIsWritten) {
  expectHosts({
      {"  CHASE.com \n", true},
      {"Secure.Chase.COM", true},
      {"chase.com:443", true},
      {"https://chase.com/login?next=/", true},
      {"https://user:pw@www.chase.com:8443/x", true},
      {"chase.com.", true},
      {"secure.chase.com..", true},
      {"https://evil.example/?to=chase.com", false},
      // An address shown without its scheme may carry another address in its path or query.
      {"chase.com/signin?next=https://example.org/", true},
      {"secure.chase.com/r#https://example.org", true},
      {"example.org/?u=https://chase.com", false},
      {"https://chase.com\\@evil.example", true},  // a backslash ends the host as "/" does
      {"\xEF\xBD\x83\xEF\xBD\x88\xEF\xBD\x81\xEF\xBD\x93\xEF\xBD\x85.com",
       true},  // full-width letters
      {"chase\xE3\x80\x82"
       "com",
       true},  // ideographic full stop
      {"CHASE\xEF\xBC\x8E"
       "COM",
       true},                             // full-width full stop
      {"\xD1\x81hase.com", false},        // Cyrillic es: another site
      {"chase.com@evil.example", false},  // the host is what follows the user info
      {"xn--chse-2ve.com", false},        // punycode of a look-alike is another site
      {"[::1]:443", false},
  });
}

TEST(SuppressSealedDomains, ReadsTheHostAsABrowserMapsIt) {
  expectHosts({
      // Characters a browser deletes from a host before looking it up.
      {"cha\u00ADse.com", true},  // soft hyphen
      {"cha\u200Bse.com", true},  // zero-width space
      {"chase\u2060.com", true},  // word joiner
      {"\uFEFFchase.com", true},  // byte-order mark
      {"ch\u034Fase.com", true},  // combining grapheme joiner
      {"https://se\u00ADcure.cha\u200Bse.com/x", true},
      {"\uFF43\uFF48\u00AD\uFF41\uFF53\uFF45.com", true},  // full width with a soft hyphen
      {"\u24B8hase.com", true},                            // a circled letter maps to its plain one
      // An accent makes another name, as it does in the browser's address bar.
      {"cha\u0301se.com", false},
      {"ch\u00E1se.com", false},
      // A scheme-relative address: what follows "//" is the authority.
      {"//chase.com/login", true},
      {"//user@secure.chase.com:443", true},
      {"//evil.example/chase.com", false},
  });
}

TEST(SuppressSealedDomains, NothingOrBlanksAreNeverSealed) {
  const auto config = SealedSetConfig::defaultOn();
  for (const auto& input :
       std::vector<std::optional<std::string>>{std::nullopt, "", "   ", "\n\t", ".", "https://"}) {
    EXPECT_FALSE(SuppressSealedDomains::isSealed(input, config)) << input.value_or("<none>");
  }
}

TEST(SuppressSealedDomains, SwitchingACategoryOffUnsealsOnlyItsDomainsAndBrands) {
  const auto noBanking = withOff("banking");
  EXPECT_FALSE(SuppressSealedDomains::isSealed("chase.com", noBanking));
  EXPECT_FALSE(SuppressSealedDomains::titleSuggestsSealed("Chase — Accounts", noBanking));
  EXPECT_TRUE(SuppressSealedDomains::isSealed("1password.com", noBanking));
  EXPECT_TRUE(SuppressSealedDomains::titleSuggestsSealed("Bitwarden Web Vault", noBanking));
  const SealedSetConfig empty{{}, {}};
  EXPECT_TRUE(SuppressSealedDomains::isSealed("chase.com", empty)) << "empty map: all on";
}

TEST(SuppressSealedDomains, BrandsCountOnlyAsWholeWords) {
  expectTitles({
      {"Chase — Accounts Overview", true},
      {"Log in | Wells Fargo", true},
      {"(PayPal) Summary", true},
      {"E*TRADE Portfolio", true},
      {"Your U.S. Bank statement", true},
      {"MyChart - Visit Summary", true},
      {"Crypto.com Exchange", true},
      {"chase", true},
      {"Purchase order #4411", false},
      {"Chased invoices", false},
      {"chase2 report", false},
      {"2chase report", false},
      {"Fidelity of the sample", false},  // "fidelity investments" is the brand
      {"Éhsbc and hsbcé", false},
      {"", false},
      {std::nullopt, false},
  });
}

TEST(SuppressSealedDomains, DisguisedBrandsInTitlesStillCount) {
  expectTitles({
      {"\xD0\xA1hase — Sign in", true},  // Cyrillic capital Es for C
      {"Pay\xD1\x80"
       "al login",
       true},  // Cyrillic small er for p
      {"\xEF\xBC\xA3\xEF\xBD\x88\xEF\xBD\x81\xEF\xBD\x93\xEF\xBD\x85 Online", true},  // full width
      {"Ch\xE2\x80\x8B"
       "ase — Accounts",
       true},  // zero-width space inside
  });
}

}  // namespace
}  // namespace lumo
