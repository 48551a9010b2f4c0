#include "kit/privacy/guards/Redactor.hpp"

#include <cctype>
#include <vector>
#include "kit/base/Log.hpp"
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

struct Rule {
  Regex regex;
  std::string mask;
  // The match may begin with a step to the word boundary where the secret starts.
  bool stepsToABoundary = false;
  // When set, a match the check refuses is left as it is (and not counted).
  bool (*accepts)(std::string_view match) = nullptr;
};

// Card numbers carry the Luhn check digit; tracking and order numbers of the same length
// mostly do not.
bool passesLuhn(std::string_view match) {
  int sum = 0;
  int position = 0;
  for (auto it = match.rbegin(); it != match.rend(); ++it) {
    if (*it < '0' || *it > '9') continue;
    int digit = *it - '0';
    if (position++ % 2 == 1) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
  }
  return sum % 10 == 0;
}

// Every rule is linear in the text, so its time budget grows with the text's length;
// only hostile text (a pattern made to backtrack) runs out of it.
int budgetFor(std::size_t bytes) { return kUntrustedRegexLimitMs + static_cast<int>(bytes / 256); }

// True when ICU's word boundary "\b" holds before the ASCII character at byte `at`. The
// boundary looks back past combining marks, so it is judged with some context.
bool boundaryBefore(std::string_view text, std::size_t at) {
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
const std::vector<Rule>& rules() {
  static const std::vector<Rule> compiled = [] {
    const RegexOptions ci{.caseInsensitive = true};
    struct Entry {
      const char* pattern;
      const char* mask;
      bool stepsToABoundary = false;
      bool (*accepts)(std::string_view) = nullptr;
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
         "[REDACTED:PRIVATE_KEY]"},
        // "sk-" keys, and "sk_live_"/"sk_test_" ones; a key of that length holds a digit,
        // a hyphenated phrase does not.
        {R"((?<![A-Za-z0-9])sk(?:-|_(?=(?:live|test)_))(?=[A-Za-z0-9_\-]*\d)[A-Za-z0-9_\-]{16,})",
         "[REDACTED:API_KEY]"},
        // Key ids are upper case: "#AsiaPacificSummit2026" is a word.
        {R"((?<![A-Za-z0-9])(?:AKIA|ASIA)(?-i:[A-Z0-9]{12,})(?![A-Za-z0-9]))",
         "[REDACTED:AWS_KEY]"},
        {R"((?<![A-Za-z0-9])(?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{22,})(?![A-Za-z0-9]))",
         "[REDACTED:GITHUB_TOKEN]"},
        {R"((?<![A-Za-z0-9])xox[baprs]-[A-Za-z0-9\-]{10,}(?![A-Za-z0-9]))",
         "[REDACTED:SLACK_TOKEN]"},
        {R"((?<![A-Za-z0-9])AIza[A-Za-z0-9_\-]{20,}(?![A-Za-z0-9]))", "[REDACTED:GOOGLE_KEY]"},
        {R"((?<![A-Za-z0-9])eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{6,}\.[A-Za-z0-9_\-]{6,}(?![A-Za-z0-9]))",
         "[REDACTED:JWT]"},
        // The keyword, an optional quote and colon (a header or a JSON key), an optional
        // "Bearer", and a token holding a digit ("bearer-bond-portfolio-review" is a phrase).
        {R"((?i)(?<![A-Za-z0-9])(?:authorization|bearer)["']?\s*+:?\s*+["']?(?:bearer\s++)?(?=[A-Za-z0-9._\-]*\d)[A-Za-z0-9._\-]{16,})",
         "[REDACTED:AUTH]"},
        {secret.c_str(), "[REDACTED:SECRET]"},
        {R"((?<![A-Za-z0-9])\d{4}[ \-]?\d{4}[ \-]?\d{4}[ \-]?\d{1,7}(?![A-Za-z0-9]))",
         "[REDACTED:CARD]", false, passesLuhn},
        // Never inside a longer code ("XK-204-11-5567"), never an area, group or serial
        // that is never issued.
        {R"((?<![A-Za-z0-9\-])(?!000|666|9\d\d)\d{3}-(?!00)\d{2}-(?!0000)\d{4}(?![A-Za-z0-9\-]))",
         "[REDACTED:SSN]"},
        // A mail address: local-part characters from a word boundary, "@", a domain. Tried
        // from every boundary, a long run of local-part characters without an "@" (dotted
        // package names, version lists) costs time quadratic in its length; so the search
        // enters a run only at its start (or where the previous match ended), steps to
        // the run's first boundary without looking back, and takes the run whole. The
        // step is not masked (see `firstBoundary`), so the spans are the plain rule's.
        {R"((?:(?<![A-Za-z0-9._%+\-])|\G)(?>\b|[.%+\-]++\b|[A-Za-z0-9_]++\b)[A-Za-z0-9._%+\-]++@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)",
         "[REDACTED:EMAIL]", true},
        {R"((?<![A-Za-z0-9])[0-9a-fA-F]{32,}(?![A-Za-z0-9]))", "[REDACTED:HEX]"},
    };
    std::vector<Rule> out;
    for (const auto& e : table) {
      out.push_back({Regex(e.pattern, ci), e.mask, e.stepsToABoundary, e.accepts});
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

std::optional<Redaction> Redactor::redact(std::string_view input) const {
  Redaction result;
  result.text = text::isValidUtf8(input) ? std::string(input) : text::sanitizeUtf8(input);
  for (const auto& rule : rules()) {
    auto matches = rule.regex.tryFindAll(result.text, budgetFor(result.text.size()));
    if (!matches) {
      log("privacy",
          "redaction refused: the " + rule.mask + " pattern ran past its time limit on this text");
      return std::nullopt;
    }
    if (rule.accepts) {
      std::erase_if(*matches, [&](const RegexMatch& m) { return !rule.accepts(m.text); });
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
  }
  return result;
}

std::optional<std::string> Redactor::scrub(std::string_view text) const {
  auto redaction = redact(text);
  if (!redaction) return std::nullopt;
  return std::move(redaction->text);
}

}  // namespace lumo
