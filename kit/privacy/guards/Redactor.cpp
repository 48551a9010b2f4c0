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
};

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
const std::vector<Rule>& rules() {
  static const std::vector<Rule> compiled = [] {
    const RegexOptions ci{.caseInsensitive = true};
    struct Entry {
      const char* pattern;
      const char* mask;
      bool stepsToABoundary = false;
    };
    const Entry table[] = {
        {R"(-----BEGIN[ A-Z]*PRIVATE KEY-----[\s\S]*?-----END[ A-Z]*PRIVATE KEY-----)",
         "[REDACTED:PRIVATE_KEY]"},
        {R"(sk-[A-Za-z0-9_\-]{16,})", "[REDACTED:API_KEY]"},
        {R"(\b(?:AKIA|ASIA)[A-Z0-9]{12,}\b)", "[REDACTED:AWS_KEY]"},
        {R"(\bgh[pousr]_[A-Za-z0-9]{20,}\b)", "[REDACTED:GITHUB_TOKEN]"},
        {R"(\bxox[baprs]-[A-Za-z0-9\-]{10,}\b)", "[REDACTED:SLACK_TOKEN]"},
        {R"(\bAIza[A-Za-z0-9_\-]{20,}\b)", "[REDACTED:GOOGLE_KEY]"},
        {R"(\beyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{6,}\.[A-Za-z0-9_\-]{6,}\b)", "[REDACTED:JWT]"},
        {R"((?i)(?:authorization|bearer)\s*+:?\s*+[A-Za-z0-9._\-]{16,})", "[REDACTED:AUTH]"},
        {R"((?i)\b(?:password|passwd|secret|api[_\-]?key|token)\s*[:=]\s*\S{6,})",
         "[REDACTED:SECRET]"},
        {R"(\b\d{4}[ \-]?\d{4}[ \-]?\d{4}[ \-]?\d{1,7}\b)", "[REDACTED:CARD]"},
        {R"(\b\d{3}-\d{2}-\d{4}\b)", "[REDACTED:SSN]"},
        // A mail address: local-part characters from a word boundary, "@", a domain. Tried
        // from every boundary, a long run of local-part characters without an "@" (dotted
        // package names, version lists) costs time quadratic in its length; so the search
        // enters a run only at its start (or where the previous match ended), steps to
        // the run's first boundary without looking back, and takes the run whole. The
        // step is not masked (see `firstBoundary`), so the spans are the plain rule's.
        {R"((?:(?<![A-Za-z0-9._%+\-])|\G)(?>\b|[.%+\-]++\b|[A-Za-z0-9_]++\b)[A-Za-z0-9._%+\-]++@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)",
         "[REDACTED:EMAIL]", true},
        {R"(\b[0-9a-fA-F]{32,}\b)", "[REDACTED:HEX]"},
    };
    std::vector<Rule> out;
    for (const auto& e : table) out.push_back({Regex(e.pattern, ci), e.mask, e.stepsToABoundary});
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
