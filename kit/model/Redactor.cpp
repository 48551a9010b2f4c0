/*
 * Masks secrets and personal data in a text by running a fixed table of patterns over it, one
 * after another. Each rule works on the output of the one before, and the replacements are counted
 * per mask. The result is all or nothing: a pattern that runs past its time limit makes the whole
 * call return nullopt, so a caller never receives half-masked text.
 */
#include "kit/model/Redactor.hpp"

#include <vector>
#include "kit/base/Log.hpp"
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

struct Rule {
  Regex regex;
  std::string mask;
};

// Order matters: a later rule sees the earlier masks in place.
const std::vector<Rule>& rules() {
  // Compiled once, on first use; initialisation of a function's static is thread-safe, and the
  // table is only read afterwards.
  static const std::vector<Rule> compiled = [] {
    const RegexOptions ci{.caseInsensitive = true};
    const std::pair<const char*, const char*> table[] = {
        {R"(-----BEGIN[ A-Z]*PRIVATE KEY-----[\s\S]*?-----END[ A-Z]*PRIVATE KEY-----)",
         "[REDACTED:PRIVATE_KEY]"},
        {R"(sk-[A-Za-z0-9_\-]{16,})", "[REDACTED:API_KEY]"},
        {R"(\b(?:AKIA|ASIA)[A-Z0-9]{12,}\b)", "[REDACTED:AWS_KEY]"},
        {R"(\bgh[pousr]_[A-Za-z0-9]{20,}\b)", "[REDACTED:GITHUB_TOKEN]"},
        {R"(\bxox[baprs]-[A-Za-z0-9\-]{10,}\b)", "[REDACTED:SLACK_TOKEN]"},
        {R"(\bAIza[A-Za-z0-9_\-]{20,}\b)", "[REDACTED:GOOGLE_KEY]"},
        {R"(\beyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{6,}\.[A-Za-z0-9_\-]{6,}\b)", "[REDACTED:JWT]"},
        {R"((?i)(?:authorization|bearer)\s*:?\s*[A-Za-z0-9._\-]{16,})", "[REDACTED:AUTH]"},
        {R"((?i)\b(?:password|passwd|secret|api[_\-]?key|token)\s*[:=]\s*\S{6,})",
         "[REDACTED:SECRET]"},
        {R"(\b\d{4}[ \-]?\d{4}[ \-]?\d{4}[ \-]?\d{1,7}\b)", "[REDACTED:CARD]"},
        {R"(\b\d{3}-\d{2}-\d{4}\b)", "[REDACTED:SSN]"},
        {R"(\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)", "[REDACTED:EMAIL]"},
        {R"(\b[0-9a-fA-F]{32,}\b)", "[REDACTED:HEX]"},
    };
    std::vector<Rule> out;
    for (const auto& [pattern, mask] : table) out.push_back({Regex(pattern, ci), mask});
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
    auto matches = rule.regex.tryFindAll(result.text, kUntrustedRegexLimitMs);
    if (!matches) {
      log("privacy",
          "redaction refused: the " + rule.mask + " pattern ran past its time limit on this text");
      // The masks already applied are dropped too, since text this rule did not finish may still
      // hold what it looks for. The log line names the mask and never quotes the text.
      return std::nullopt;
    }
    if (matches->empty()) continue;
    // Counts replacements, not distinct secrets: in "token: " followed by an sk- key, the key is
    // masked as API_KEY, then the SECRET rule matches the word and that mask together, so both
    // count one.
    result.masked[rule.mask] += static_cast<int>(matches->size());
    std::string out;
    out.reserve(result.text.size());
    std::size_t pos = 0;
    for (const auto& m : *matches) {
      out.append(result.text, pos, m.begin - pos);
      out += rule.mask;
      pos = m.end;
    }
    out.append(result.text, pos, std::string::npos);
    result.text = std::move(out);
  }
  return result;
}

// A refusal passes through as nullopt; the unmasked input is never handed back in its place.
std::optional<std::string> Redactor::scrub(std::string_view text) const {
  auto redaction = redact(text);
  if (!redaction) return std::nullopt;
  return std::move(redaction->text);
}

}  // namespace lumo
