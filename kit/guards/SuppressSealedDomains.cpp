#include "kit/guards/SuppressSealedDomains.hpp"

#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <algorithm>
#include <memory>

#include "kit/base/Text.hpp"
#include "kit/guards/InjectionNeutralizer.hpp"

namespace lumo {

const std::map<std::string, std::vector<std::string>>& SuppressSealedDomains::defaultDomains() {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"password-managers", {"1password.com", "bitwarden.com", "dashlane.com", "lastpass.com"}},
      {"banking",
       {
           // United States banks and a card issuer
           "chase.com",
           "wellsfargo.com",
           "bankofamerica.com",
           "citi.com",
           "citibank.com",
           "capitalone.com",
           "usbank.com",
           "americanexpress.com",
           // payments and money transfer
           "paypal.com",
           "venmo.com",
           "zellepay.com",
           "wise.com",
           "westernunion.com",
           // open-banking aggregator and fintech apps
           "plaid.com",
           "cash.app",
           // Mexican banks, fintech and payments
           "bbva.mx",
           "banorte.com",
           "santander.com.mx",
           "hsbc.com.mx",
           "banamex.com",
           "scotiabank.com.mx",
           "nu.com.mx",
           "mercadopago.com.mx",
           // brokerages
           "schwab.com",
           "fidelity.com",
           "robinhood.com",
           "etrade.com",
           "interactivebrokers.com",
       }},
      {"health", {"mychart.org", "kaiserpermanente.org", "followmyhealth.com"}},
      {"crypto-wallets",
       {"ledger.com", "exodus.com", "electrum.org", "metamask.io", "trezor.io", "coinbase.com",
        "binance.com", "kraken.com", "bitso.com", "crypto.com", "bitstamp.net"}},
  };
  return table;
}

const std::map<std::string, std::vector<std::string>>& SuppressSealedDomains::titleBrands() {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"password-managers", {"1password", "bitwarden", "dashlane", "lastpass"}},
      {"banking", {"chase",       "wells fargo",    "bank of america",
                   "citibank",    "capital one",    "u.s. bank",
                   "paypal",      "venmo",          "american express",
                   "bbva",        "banorte",        "santander",
                   "hsbc",        "nubank",         "mercado pago",
                   "mercadopago", "charles schwab", "fidelity investments",
                   "robinhood",   "e*trade",        "interactive brokers"}},
      {"health", {"mychart", "kaiser permanente"}},
      {"crypto-wallets",
       {"ledger live", "exodus wallet", "metamask", "coinbase", "binance", "kraken", "bitso",
        "crypto.com", "bitstamp"}},
  };
  return table;
}

namespace {

// The host part of whatever the caller passed: "https://user@Chase.com:443/x" and
// "chase.com." both read as "chase.com". Empty when nothing host-like is left.
std::string hostPart(std::string_view raw) {
  std::string s = text::trimWhitespace(raw);
  // Full-width slashes, colons and at signs must split the address as the ASCII ones do;
  // the letters themselves are mapped below, the way a browser maps them.
  if (!text::isAscii(s)) s = text::replaceAll(text::nfkc(s), "\u3002", ".");
  s = text::toLower(s);
  // A scheme only counts before the path: an address shown without one may still carry
  // "://" in its path or query ("chase.com/signin?next=https://other.example"). Browsers
  // read a backslash as a slash, so it ends the host too.
  constexpr const char* kAfterHost = "/?#\\";
  if (auto scheme = s.find("://");
      scheme != std::string::npos && scheme < s.find_first_of(kAfterHost)) {
    s.erase(0, scheme + 3);
  } else if (text::startsWith(s, "//")) {
    s.erase(0, 2);  // a scheme-relative address: the authority follows
  }
  s.erase(std::min(s.find_first_of(kAfterHost), s.size()));
  if (auto at = s.rfind('@'); at != std::string::npos) s.erase(0, at + 1);
  if (!s.empty() && s.front() == '[') return {};  // an IPv6 literal is no domain
  s.erase(std::min(s.find(':'), s.size()));
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The host as a browser looks it up: UTS-46 processing (case folding, compatibility
// forms, and deleting what renders as nothing: soft hyphen, zero-width space, word joiner,
// byte-order mark, grapheme joiner), then punycode. A look-alike letter of another script
// stays what it is, so the result names another site. Labels ICU flags (a hyphen at an
// edge, an empty label) are kept as mapped: a privacy guard reads more, never less.
std::string browserHost(const std::string& host) {
  UErrorCode status = U_ZERO_ERROR;
  static const std::unique_ptr<icu::IDNA> idna(icu::IDNA::createUTS46Instance(
      UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, status));
  if (!idna || U_FAILURE(status)) return host;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  icu::IDNAInfo info;
  status = U_ZERO_ERROR;
  idna->nameToASCII_UTF8(icu::StringPiece(host.data(), static_cast<int32_t>(host.size())), sink,
                         info, status);
  if (U_FAILURE(status)) return host;
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool hostMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && text::endsWith(host, domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

// The code point that ends just before byte `at`.
std::string_view characterBefore(std::string_view s, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  return s.substr(start, at - start);
}

// The code point that starts at byte `at`.
std::string_view characterAt(std::string_view s, std::size_t at) {
  std::size_t end = at + 1;
  while (end < s.size() && end - at < 4 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) {
    ++end;
  }
  return s.substr(at, end - at);
}

bool containsWholeWord(std::string_view haystack, std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t from = 0;;) {
    const std::size_t at = haystack.find(word, from);
    if (at == std::string_view::npos) return false;
    const std::size_t end = at + word.size();
    const bool clearBefore = at == 0 || !text::isLetterOrNumber(characterBefore(haystack, at));
    const bool clearAfter =
        end >= haystack.size() || !text::isLetterOrNumber(characterAt(haystack, end));
    if (clearBefore && clearAfter) return true;
    from = end;
  }
}

}  // namespace

bool SuppressSealedDomains::isSealed(const std::optional<std::string>& domain,
                                     const SealedSetConfig& config) {
  if (!domain) return false;
  const std::string host = hostPart(*domain);
  if (host.empty()) return false;
  const std::string mapped = text::isAscii(host) ? host : browserHost(host);
  for (const auto& [category, domains] : defaultDomains()) {
    if (!config.isEnabled(category)) continue;
    for (const auto& d : domains) {
      if (hostMatches(host, d) || hostMatches(mapped, d)) return true;
    }
  }
  return false;
}

bool SuppressSealedDomains::titleSuggestsSealed(const std::optional<std::string>& title,
                                                const SealedSetConfig& config) {
  if (!title) return false;
  const std::string lower = text::toLower(*title);
  if (lower.empty()) return false;
  // A page imitating a bank with look-alike letters is sealed like the bank itself. Plain
  // ASCII has nothing to fold.
  const std::string folded =
      text::isAscii(lower) ? lower : text::toLower(SuppressPatterns::normalize(*title));
  for (const auto& [category, brands] : titleBrands()) {
    if (!config.isEnabled(category)) continue;
    for (const auto& brand : brands) {
      if (containsWholeWord(lower, brand) ||
          (folded != lower && containsWholeWord(folded, brand))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace lumo
