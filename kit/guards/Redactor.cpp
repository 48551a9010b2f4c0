#include "kit/guards/Redactor.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>
#include "kit/base/Log.hpp"
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

struct Rule {
  Rule(std::string pattern, std::string mask, bool stepsToABoundary,
       std::size_t (*secretPart)(std::string_view, std::size_t, std::size_t),
       bool (*possibleIn)(std::string_view), bool aroundAt)
      : pattern(std::move(pattern)),
        mask(std::move(mask)),
        stepsToABoundary(stepsToABoundary),
        secretPart(secretPart),
        possibleIn(possibleIn),
        aroundAt(aroundAt) {}

  // Compiled on the first text that could hold a match: most texts rule most patterns out
  // beforehand, and each compiled pattern keeps tens of kilobytes for the process's life.
  const Regex& regex() const {
    std::call_once(compileOnce_,
                   [this] { compiled_.emplace(pattern, RegexOptions{.caseInsensitive = true}); });
    return *compiled_;
  }

  std::string pattern;
  std::string mask;
  // The match may begin with a step to the word boundary where the secret starts.
  bool stepsToABoundary = false;
  // When set, how many leading bytes of a match [begin, end) of the text are the secret;
  // the rest is left as it is, and a match with none (0) is not counted.
  std::size_t (*secretPart)(std::string_view text, std::size_t begin, std::size_t end) = nullptr;
  // When set, plain text for which it answers false (given the text lower-cased) holds no
  // match: the pattern is skipped.
  bool (*possibleIn)(std::string_view lowered) = nullptr;
  // The pattern runs only over the runs of mail-address characters around each "@".
  bool aroundAt = false;

 private:
  mutable std::once_flag compileOnce_;
  mutable std::optional<Regex> compiled_;
};

// The digits of a run of digit groups, separators left out.
std::string digitsOf(std::string_view groups) {
  std::string digits;
  for (char c : groups) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

bool luhnValid(std::string_view digits) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int digit = digits[digits.size() - 1 - i] - '0';
    if (i % 2 == 1) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
  }
  return sum % 10 == 0;
}

// Whether a card scheme issues numbers of this length that begin this way. The check digit
// alone passes one number in ten; the issuer ranges are what keep rows of years ("2021
// 2022 2023 2024") and most other 4-digit figures from ever being one.
bool issuedCardNumber(std::string_view digits) {
  const std::size_t n = digits.size();
  if (n < 12 || n > 19) return false;
  const auto lead = [&](std::size_t count) {
    return std::stoi(std::string(digits.substr(0, count)));
  };
  const int two = lead(2), three = lead(3), four = lead(4);
  if (digits[0] == '4') return n == 13 || n == 16 || n == 19;                      // Visa
  if ((two >= 51 && two <= 55) || (four >= 2221 && four <= 2720)) return n == 16;  // Mastercard
  if (two == 34 || two == 37) return n == 15;  // American Express
  if ((three >= 300 && three <= 305) || four == 3095 || two == 36 || two == 38 || two == 39)
    return n >= 14;                                                            // Diners Club
  if (four >= 3528 && four <= 3589) return n >= 16;                            // JCB
  if (four >= 2200 && four <= 2204) return n >= 16;                            // Mir
  if (two == 50 || (two >= 56 && two <= 58) || digits[0] == '6') return true;  // Maestro,
  // Discover, UnionPay, RuPay: every length from 12 to 19.
  return false;
}

bool isCardNumber(std::string_view digitGroups) {
  const std::string digits = digitsOf(digitGroups);
  return issuedCardNumber(digits) && luhnValid(digits);
}

// The card in a run of digit groups: the whole run, else the run without its last group
// when that group is a security code of three or four digits ("4111 1111 1111 1111 123").
// 0 when neither is a card.
std::size_t cardInRun(std::string_view run) {
  if (isCardNumber(run)) return run.size();
  const std::size_t cut = run.find_last_of(" -");
  if (cut == std::string_view::npos) return 0;
  const std::size_t code = run.size() - cut - 1;
  if ((code == 3 || code == 4) && isCardNumber(run.substr(0, cut))) return cut;
  return 0;
}

// Words that say a nearby number is a card, in the languages people pay in.
bool saysCard(std::string_view lowered) {
  static const Regex words(
      R"((?:card|visa|mastercard|amex|american express|discover|diners|maestro|unionpay|credit|debit|cvv|cvc|karte|carte|tarjeta|cart[aã]o|carta|karta|карт|кредит|カード|クレジット|信用卡|银行卡|卡号|بطاقة|כרטיס|\b(?:cc|pan|jcb|exp|expires|expiry|valid thru|pay|paid)\b))");
  return words.trySearch(lowered, kUntrustedRegexLimitMs).value_or(true);
}

// Words that make a line's figures a breakdown of one quantity ("Units by quarter: …",
// "capacity per site is …", "Weekly visits …, up from …"), in the same languages.
bool saysBreakdown(std::string_view lowered) {
  static const Regex words(
      R"(\b(?:per|each|every|by (?:quarter|month|week|day|year|region|site|team|store)|weekly|monthly|daily|yearly|quarterly|annual|average|up from|down from|pro|je|wöchentlich|monatlich|jährlich|quartal|par|chaque|hebdomadaire|mensuel(?:le)?|trimestre|cada|semanal|mensual|ogni|settimanale|mensile|tygodniowo|miesięcznie|kwartał|в неделю|в месяц|за квартал|еженедельно|ежемесячно)\b|ごと|毎週|毎月|四半期)");
  return words.trySearch(lowered, kUntrustedRegexLimitMs).value_or(false);
}

// Whether `part` holds a figure of three or more digits.
bool holdsFigure(std::string_view part) {
  std::size_t run = 0;
  for (char c : part) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run == 3) return true;
  }
  return false;
}

// Whether `line` holds a row of figures: four or more numbers of three or more digits,
// separated by blanks only, that together do not read as a card. Such a row beside a
// card-shaped run makes both rows of one table (years, quarters, units).
bool holdsFigureRow(std::string_view line) {
  const auto digitAt = [&](std::size_t i) {
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
  };
  const auto blankAt = [&](std::size_t i) {
    return i < line.size() && (line[i] == ' ' || line[i] == '\t');
  };
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && !digitAt(at)) ++at;
    const std::size_t begin = at;
    std::size_t end = at;
    int figures = 0;
    for (;;) {
      std::size_t digits = 0;
      for (; digitAt(at); ++at) ++digits;
      if (digits < 3 || !(at == line.size() || blankAt(at))) break;
      ++figures;
      end = at;
      while (blankAt(at)) ++at;
      if (!digitAt(at)) break;
    }
    if (figures >= 4 && cardInRun(line.substr(begin, end - begin)) == 0) return true;
  }
  return false;
}

// The line of `text` that holds byte `at`: [begin, end), without its line feed.
std::pair<std::size_t, std::size_t> lineAround(std::string_view text, std::size_t at) {
  const auto nl = text.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t begin = (at == 0 || nl == std::string_view::npos) ? 0 : nl + 1;
  const std::size_t end = std::min(text.find('\n', at), text.size());
  return {begin, end};
}

// How much of a card-shaped run [begin, end) of `text` is a card. A card needs an issued
// number that passes the check digit; that alone rules out all but one random number in
// about twenty-five, and every row of years. What remains is judged by how the run is
// written and what stands around it:
// - a word that speaks of cards or payment on its line or the lines beside keeps it a card;
// - digits run together or joined by hyphens are a card whatever stands beside them: a
//   list of figures is never written so;
// - digit groups separated by spaces are a row of figures, not a card, when a line beside
//   holds another row of figures (a table), or when its own line holds another figure and
//   says what the figures break down ("Units by quarter: … (total 22318)").
// Order numbers, dates, amounts, PINs, phone numbers and totals beside a card are none of
// these, so the card stays masked among them.
std::size_t cardPart(std::string_view text, std::size_t begin, std::size_t end) {
  const std::size_t part = cardInRun(text.substr(begin, end - begin));
  if (part == 0) return 0;
  const auto [lineBegin, lineEnd] = lineAround(text, begin);
  const std::size_t from = lineBegin == 0 ? 0 : lineAround(text, lineBegin - 1).first;
  const std::size_t to =
      lineEnd >= text.size() ? text.size() : lineAround(text, lineEnd + 1).second;
  const std::string around = text::toLower(text.substr(from, to - from));
  if (saysCard(around)) return part;
  const std::string_view run = text.substr(begin, part);
  if (run.find(' ') == std::string_view::npos) return part;
  // Lines beside: a table of figures.
  if (from < lineBegin && holdsFigureRow(text.substr(from, lineBegin - 1 - from))) return 0;
  if (lineEnd < to && holdsFigureRow(text.substr(lineEnd + 1, to - lineEnd - 1))) return 0;
  // Its own line: a breakdown of one quantity beside another figure.
  const std::string_view before = text.substr(lineBegin, begin - lineBegin);
  const std::string_view after = text.substr(end, lineEnd > end ? lineEnd - end : 0);
  if ((holdsFigure(before) || holdsFigure(after)) &&
      saysBreakdown(text::toLower(text.substr(lineBegin, lineEnd - lineBegin))))
    return 0;
  return part;
}

// Cheap tests that rule a pattern out of plain text (text::isPlain), read as the
// case-insensitive patterns read it over the text lower-cased. Each looks for ASCII
// letters, digits or signs a match must hold; a plain code point beyond ASCII folds to no
// ASCII letter and is no digit, so it can stand for none of them. (Elsewhere case folding
// and Unicode digits widen what a pattern matches: "\u212A" is a "k", "\u00DF" an "ss",
// "\u0663" a digit; such text runs every pattern.)

// `word` (lower case) anywhere in lower-cased ASCII text.
bool holds(std::string_view lowered, std::string_view word) {
  return lowered.find(word) != std::string_view::npos;
}

bool holdsAny(std::string_view lowered, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](auto w) { return holds(lowered, w); });
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `at`.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return false;
  }
  return true;
}

bool mayHoldKeyBlock(std::string_view t) { return t.find("-----") != std::string_view::npos; }
bool mayHoldSkKey(std::string_view t) { return holdsAny(t, {"sk-", "sk_"}); }
bool mayHoldAwsKey(std::string_view t) { return holdsAny(t, {"akia", "asia"}); }
bool mayHoldGithubToken(std::string_view t) {
  return holdsAny(t, {"ghp_", "gho_", "ghu_", "ghs_", "ghr_", "github_pat_"});
}
bool mayHoldSlackToken(std::string_view t) { return holds(t, "xox"); }
bool mayHoldGoogleKey(std::string_view t) { return holds(t, "aiza"); }
bool mayHoldJwt(std::string_view t) { return holds(t, "eyj"); }
bool mayHoldAuth(std::string_view t) { return holdsAny(t, {"authorization", "bearer"}); }
bool mayHoldSecret(std::string_view t) {
  return holdsAny(t, {"pass", "pwd", "secret", "apikey", "api_key", "api-key", "token",
                      "privatekey", "private_key", "private-key", "private.key"});
}
// Four digits, an optional space or hyphen, three more.
bool mayHoldCard(std::string_view t) {
  for (std::size_t i = 0; i + 7 <= t.size(); ++i) {
    if (!digitsAt(t, i, 4)) continue;
    if (digitsAt(t, i + 4, 3)) return true;
    if ((t[i + 4] == ' ' || t[i + 4] == '-') && digitsAt(t, i + 5, 3)) return true;
  }
  return false;
}
bool mayHoldSsn(std::string_view t) {
  for (std::size_t dash = t.find('-'); dash != std::string_view::npos;
       dash = t.find('-', dash + 1)) {
    if (dash >= 3 && digitsAt(t, dash - 3, 3) && digitsAt(t, dash + 1, 2) && dash + 3 < t.size() &&
        t[dash + 3] == '-' && digitsAt(t, dash + 4, 4)) {
      return true;
    }
  }
  return false;
}
bool mayHoldHex(std::string_view t) {
  std::size_t run = 0;
  for (char c : t) {
    run = isDigit(c) || (c >= 'a' && c <= 'f') ? run + 1 : 0;
    if (run == 32) return true;
  }
  return false;
}

// A character a mail match can hold ([A-Za-z0-9._%+\-] and "@"), or one beyond ASCII,
// which a case-insensitive class may also take.
bool inMailRun(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' ||
         c == '_' || c == '%' || c == '+' || c == '-' || c == '@';
}

// The stretches a mail match can lie in: each run of mail characters holding an "@",
// with the character before and after it. Those edge characters are what the pattern's
// look-behind and boundaries see in the whole text, so a search of each stretch finds
// what a search of the whole text finds there.
std::vector<std::pair<std::size_t, std::size_t>> mailStretches(std::string_view t) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t at = t.find('@'); at != std::string_view::npos;) {
    std::size_t begin = at, end = at + 1;
    while (begin > 0 && inMailRun(t[begin - 1])) --begin;
    while (end < t.size() && inMailRun(t[end])) ++end;
    out.emplace_back(begin > 0 ? begin - 1 : 0, std::min(end + 1, t.size()));
    at = t.find('@', end);
  }
  return out;
}

// Every rule is linear in the text, so its time budget grows with the text's length;
// only hostile text (a pattern made to backtrack) runs out of it.
int budgetFor(std::size_t bytes) { return kUntrustedRegexLimitMs + static_cast<int>(bytes / 256); }

// True when ICU's word boundary "\b" holds before the ASCII character at byte `at`. The
// boundary looks back past combining marks, so it is judged with some context.
bool boundaryBefore(std::string_view text, std::size_t at) {
  const auto isWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  // After an ASCII character (never a combining mark) the boundary is the plain one.
  if (at == 0) return isWord(text[at]);
  if (static_cast<unsigned char>(text[at - 1]) < 0x80)
    return isWord(text[at - 1]) != isWord(text[at]);
  static const Regex boundaryThenLast(R"(\b[\s\S]\z)");
  std::size_t from = at > 64 ? at - 64 : 0;
  while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  return boundaryThenLast.trySearch(text.substr(from, at + 1 - from), kUntrustedRegexLimitMs)
      .value_or(true);
}

// Where a match of a rule that steps to a boundary really starts: at its first byte when
// a boundary stands there, else after its leading run of word (or of non-word) characters.
std::size_t firstBoundary(std::string_view text, std::size_t begin, std::size_t end) {
  if (boundaryBefore(text, begin)) return begin;
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  const bool word = isWord(text[begin]);
  std::size_t at = begin;
  while (at < end && isWord(text[at]) == word) ++at;
  return at;
}

// Order matters: a later rule sees the earlier masks in place.
//
// Boundaries: a secret starts where no letter or digit stands before it and ends where
// none follows. Unlike "\b" this lets "_" and "-" separate, so "DB_PASSWORD=…",
// "client_secret=…" and "sk_live_…" in a variable name are caught, while a rule never
// starts inside an ordinary word ("risk-assessment-framework" is not an "sk-" key).
const std::deque<Rule>& rules() {
  static const std::deque<Rule> compiled = [] {
    struct Entry {
      const char* pattern;
      const char* mask;
      bool (*possibleIn)(std::string_view) = nullptr;
      bool stepsToABoundary = false;
      std::size_t (*secretPart)(std::string_view, std::size_t, std::size_t) = nullptr;
    };
    // Keywords that name a secret, and how a value is written after them: quoted (JSON,
    // YAML), bare (KEY=VALUE), or in a sentence ("the password for the VPN is …"), where
    // only a value holding a digit counts so "the password is required" stays.
    const std::string keyword =
        R"((?:pass(?:word|wd|phrase|code)?|pwd|secret(?:[_\-.]?(?:access[_\-.]?)?key)?|api[_\-]?key|token|private[_\-.]?key))";
    const std::string assigned =
        R"(["']?\s*+(?::=|=>|[:=])\s*+(?:"[^"\r\n]{6,}(?=")|'[^'\r\n]{6,}(?=')|(?!["'])\S{6,}))";
    const std::string stated =
        R"((?:\s++(?:for|of|to|on)\s++(?:(?:the|my|our|your)\s++)?[^\s:=]++)?\s++(?:is|was):?\s++(?=\S*\d)\S{6,})";
    const std::string secret = "(?<![A-Za-z0-9])" + keyword + "(?:" + assigned + "|" + stated + ")";
    const Entry table[] = {
        {R"(-----BEGIN[ A-Z]*PRIVATE KEY-----[\s\S]*?-----END[ A-Z]*PRIVATE KEY-----)",
         "[REDACTED:PRIVATE_KEY]", mayHoldKeyBlock},
        // "sk-" keys, and "sk_live_"/"sk_test_" ones; a key of that length holds a digit,
        // a hyphenated phrase does not.
        {R"((?<![A-Za-z0-9])sk(?:-|_(?=(?:live|test)_))(?=[A-Za-z0-9_\-]*\d)[A-Za-z0-9_\-]{16,})",
         "[REDACTED:API_KEY]", mayHoldSkKey},
        // Key ids are upper case: "#AsiaPacificSummit2026" is a word.
        {R"((?<![A-Za-z0-9])(?:AKIA|ASIA)(?-i:[A-Z0-9]{12,})(?![A-Za-z0-9]))", "[REDACTED:AWS_KEY]",
         mayHoldAwsKey},
        {R"((?<![A-Za-z0-9])(?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{22,})(?![A-Za-z0-9]))",
         "[REDACTED:GITHUB_TOKEN]", mayHoldGithubToken},
        {R"((?<![A-Za-z0-9])xox[baprs]-[A-Za-z0-9\-]{10,}(?![A-Za-z0-9]))",
         "[REDACTED:SLACK_TOKEN]", mayHoldSlackToken},
        {R"((?<![A-Za-z0-9])AIza[A-Za-z0-9_\-]{20,}(?![A-Za-z0-9]))", "[REDACTED:GOOGLE_KEY]",
         mayHoldGoogleKey},
        {R"((?<![A-Za-z0-9])eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{6,}\.[A-Za-z0-9_\-]{6,}(?![A-Za-z0-9]))",
         "[REDACTED:JWT]", mayHoldJwt},
        // The keyword, an optional quote and colon (a header or a JSON key), an optional
        // "Bearer", and a token holding a digit ("bearer-bond-portfolio-review" is a phrase).
        {R"((?i)(?<![A-Za-z0-9])(?:authorization|bearer)["']?\s*+:?\s*+["']?(?:bearer\s++)?(?=[A-Za-z0-9._\-]*\d)[A-Za-z0-9._\-]{16,})",
         "[REDACTED:AUTH]", mayHoldAuth},
        {secret.c_str(), "[REDACTED:SECRET]", mayHoldSecret},
        // A card as printed: four digits, then up to four groups of three to seven, each
        // after an optional space or hyphen (4-4-4-4, 4-6-5, 4-6-4, 4-4-4-4-3, 4-3-3-3 or
        // none). Never from the middle of a longer number ("112-3456789-1234567") nor an
        // amount ("4120 3310 1875.50", "1875,50"); a date or a field before it and a comma
        // after it ("2026-03-14 4111 …", "card,4111…,12/27") leave it whole. Whether the run
        // is a card is judged on the run and its neighbourhood (cardPart).
        {R"((?<![A-Za-z0-9])(?<!\d[\-.])\d{4}(?:[ \-]?\d{3,7}){1,4}(?![A-Za-z0-9]|\.\d|,\d{1,2}(?![\d/]|[.,]\d)))",
         "[REDACTED:CARD]", mayHoldCard, false, cardPart},
        // Never inside a longer code ("XK-204-11-5567"), never an area, group or serial
        // that is never issued.
        {R"((?<![A-Za-z0-9\-])(?!000|666|9\d\d)\d{3}-(?!00)\d{2}-(?!0000)\d{4}(?![A-Za-z0-9\-]))",
         "[REDACTED:SSN]", mayHoldSsn},
        // A mail address: local-part characters from a word boundary, "@", a domain. Tried
        // from every boundary, a long run of local-part characters without an "@" (dotted
        // package names, version lists) costs time quadratic in its length; so the search
        // enters a run only at its start (or where the previous match ended), steps to
        // the run's first boundary without looking back, and takes the run whole. The
        // step is not masked (see `firstBoundary`), so the spans are the plain rule's.
        {R"((?:(?<![A-Za-z0-9._%+\-])|\G)(?>\b|[.%+\-]++\b|[A-Za-z0-9_]++\b)[A-Za-z0-9._%+\-]++@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)",
         "[REDACTED:EMAIL]", nullptr, true},
        {R"((?<![A-Za-z0-9])[0-9a-fA-F]{32,}(?![A-Za-z0-9]))", "[REDACTED:HEX]", mayHoldHex},
    };
    std::deque<Rule> out;  // rules stay where they are made: each guards its own compile
    for (const auto& e : table) {
      out.emplace_back(e.pattern, e.mask, e.stepsToABoundary, e.secretPart, e.possibleIn,
                       /*aroundAt=*/e.stepsToABoundary);
    }
    return out;
  }();
  return compiled;
}

}  // namespace

const Redactor& Redactor::shared() {
  static const Redactor redactor;
  return redactor;
}

namespace {

// The matches of `rule` in `text`; nullopt when its pattern ran past the time limit.
std::optional<std::vector<RegexMatch>> matchesOf(const Rule& rule, std::string_view text) {
  if (!rule.aroundAt) return rule.regex().tryFindAll(text, budgetFor(text.size()));
  std::vector<RegexMatch> all;
  for (const auto& [begin, end] : mailStretches(text)) {
    auto found = rule.regex().tryFindAll(text.substr(begin, end - begin), budgetFor(end - begin));
    if (!found) return std::nullopt;
    for (auto& m : *found) {
      m.begin += begin;
      m.end += begin;
      all.push_back(std::move(m));
    }
  }
  return all;
}

}  // namespace

std::optional<Redaction> Redactor::redact(std::string_view input) const {
  Redaction result;
  result.text = text::isValidUtf8(input) ? std::string(input) : text::sanitizeUtf8(input);
  // Masks are ASCII: the text stays plain, or not, through every rule.
  const bool plain = text::isPlain(result.text);
  std::string lowered = plain ? text::toLower(result.text) : std::string();
  for (const auto& rule : rules()) {
    if (plain && rule.possibleIn && !rule.possibleIn(lowered)) continue;
    auto matches = matchesOf(rule, result.text);
    if (!matches) {
      log("privacy",
          "redaction refused: the " + rule.mask + " pattern ran past its time limit on this text");
      return std::nullopt;
    }
    if (rule.secretPart) {
      for (auto& m : *matches) {
        const std::size_t part = rule.secretPart(result.text, m.begin, m.end);
        m.end = m.begin + part;
        m.text.resize(part);
      }
      std::erase_if(*matches, [](const RegexMatch& m) { return m.text.empty(); });
    }
    if (matches->empty()) continue;
    result.masked[rule.mask] += static_cast<int>(matches->size());
    std::string out;
    out.reserve(result.text.size());
    std::size_t pos = 0;
    for (const auto& m : *matches) {
      const std::size_t begin =
          rule.stepsToABoundary ? firstBoundary(result.text, m.begin, m.end) : m.begin;
      out.append(result.text, pos, begin - pos);
      out += rule.mask;
      pos = m.end;
    }
    out.append(result.text, pos, std::string::npos);
    result.text = std::move(out);
    if (plain) lowered = text::toLower(result.text);
  }
  return result;
}

std::optional<std::string> Redactor::scrub(std::string_view text) const {
  auto redaction = redact(text);
  if (!redaction) return std::nullopt;
  return std::move(redaction->text);
}

}  // namespace lumo
