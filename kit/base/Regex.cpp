/*
 * Runs ICU regular expressions over UTF-8 text by matching on a UTF-16 copy and mapping the
 * results back to the caller's bytes. An operation builds a Subject (the converted text) and then
 * a Run (a fresh matcher on it), so the compiled pattern is the one thing operations share. ICU
 * statuses go through check, which throws Overrun when a match was stopped or ran out of stack and
 * Error for other failures. The public methods turn Overrun into an Error when unlimited and into
 * nullopt when limited.
 */
#include "kit/base/Regex.hpp"

#include <unicode/regex.h>

#include <algorithm>
#include <cctype>

#include "kit/base/Error.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo {

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// The searched text in UTF-16 with, per UTF-16 index, its byte offset in the original.
struct Subject {
  explicit Subject(std::string_view t, bool withOffsets = true)
      : text(t), unicode(utf8::toUnicode(t, withOffsets ? &offsets : nullptr)) {}
  std::string_view text;
  // Must stay declared before `unicode`: members are built in declaration order, and building
  // `unicode` fills this vector through its address.
  std::vector<std::size_t> offsets;
  icu::UnicodeString unicode;
};

// Counts ICU's match steps across every find of one operation, so a limit bounds the
// whole call and not each match attempt alone.
struct Budget {
  int32_t limit = 0;
  int32_t used = 0;
};

// ICU calls this during a match, and returning false stops it with U_REGEX_STOPPED_BY_CALLER. With
// a limit of 5, the first four calls go on and the fifth stops, whichever find it falls in. ICU's
// own step number is ignored because it starts over with each match.
UBool countStep(const void* context, int32_t /*steps*/) {
  auto* budget = static_cast<Budget*>(const_cast<void*>(context));
  return ++budget->used < budget->limit;
}

bool isOverrun(UErrorCode status) {
  return status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW ||
         status == U_REGEX_STOPPED_BY_CALLER;
}

// Thrown inside to leave a limited operation; turned into nullopt at the surface.
struct Overrun {};

void check(UErrorCode status, const char* what) {
  if (U_SUCCESS(status)) return;
  if (isOverrun(status)) throw Overrun{};
  throw Error(std::string("regex ") + what + ": " + u_errorName(status));
}

// The matcher refers to the subject's UTF-16 text and ICU holds the address of budget_, so the
// Subject must outlive the Run and a limited Run must not be moved.
class Run {
 public:
  Run(const icu::RegexPattern& pattern, const Subject& subject, int limitMs) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(pattern.matcher(subject.unicode, status));
    check(status, "matcher");
    // Zero means no limit. The time limit applies to each find separately; the callback bounds
    // their sum.
    if (limitMs > 0) {
      budget_.limit = limitMs;
      matcher_->setTimeLimit(limitMs, status);
      matcher_->setMatchCallback(countStep, &budget_, status);
      check(status, "limit");
    }
  }
  icu::RegexMatcher& operator*() { return *matcher_; }
  icu::RegexMatcher* operator->() { return matcher_.get(); }

 private:
  std::unique_ptr<icu::RegexMatcher> matcher_;
  Budget budget_;
};

// Needs a matcher whose last find succeeded and a Subject built with offsets. In "日本x" the x spans
// UTF-16 indices 2 to 3, which `offsets` turns into bytes 6 to 7. A match can end at the end of
// the text, so `offsets` also needs an entry one past the last unit.
RegexMatch matchOf(icu::RegexMatcher& m, const Subject& s) {
  UErrorCode status = U_ZERO_ERROR;
  const auto at = [&](int32_t index) { return s.offsets[static_cast<std::size_t>(index)]; };
  RegexMatch match;
  match.begin = at(m.start(status));
  match.end = at(m.end(status));
  match.text = std::string(s.text.substr(match.begin, match.end - match.begin));
  const int32_t groups = m.groupCount();
  match.groups.reserve(static_cast<std::size_t>(groups));
  for (int32_t g = 1; g <= groups; ++g) {
    const int32_t begin = m.start(g, status);
    // -1 means the group took no part in the match; a group that matched nothing has a real start
    // and yields an empty string.
    if (begin < 0) {
      match.groups.emplace_back(std::nullopt);
      continue;
    }
    const std::size_t b = at(begin), e = at(m.end(g, status));
    match.groups.emplace_back(std::string(s.text.substr(b, e - b)));
  }
  check(status, "match");
  return match;
}

bool searchIn(const icu::RegexPattern& p, std::string_view text, int limitMs) {
  const Subject subject(text);
  Run run(p, subject, limitMs);
  UErrorCode status = U_ZERO_ERROR;
  const bool found = run->find(0, status);
  check(status, "search");
  return found;
}

std::vector<RegexMatch> findAllIn(const icu::RegexPattern& p, std::string_view text, int limitMs) {
  const Subject subject(text);
  Run run(p, subject, limitMs);
  std::vector<RegexMatch> matches;
  UErrorCode status = U_ZERO_ERROR;
  while (run->find(status)) {
    check(status, "search");
    matches.push_back(matchOf(*run, subject));
  }
  // A find that fails returns false just like one that finds nothing more, so without this check a
  // stopped search would pass off its partial list as complete.
  check(status, "search");
  return matches;
}

std::string replaceAllIn(const icu::RegexPattern& p, std::string_view text,
                         std::string_view replacement, int limitMs) {
  const Subject subject(text, /*withOffsets=*/false);
  Run run(p, subject, limitMs);
  const icu::UnicodeString with = utf8::toUnicode(replacement);
  icu::UnicodeString result;
  UErrorCode status = U_ZERO_ERROR;
  // ICU's own replaceAll drops a time-out and returns the text as if nothing matched;
  // the explicit loop sees every find's status.
  while (run->find(status)) {
    check(status, "search");
    run->appendReplacement(result, with, status);
    check(status, "replacement");
  }
  check(status, "search");
  run->appendTail(result);
  return utf8::toUtf8(result);
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) : pattern_(pattern) {
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  if (options.dotAll) flags |= UREGEX_DOTALL;
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  auto impl = std::make_shared<Impl>();
  impl->pattern.reset(icu::RegexPattern::compile(utf8::toUnicode(pattern), flags, where, status));
  if (U_FAILURE(status) || !impl->pattern) {
    throw Error("bad regular expression \"" + pattern_ + "\": " + u_errorName(status) +
                " at offset " + std::to_string(where.offset));
  }
  impl_ = std::move(impl);
}

Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
// A moved-from Regex has a null impl_, so it must be assigned again before it is used to match.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text) const {
  try {
    return searchIn(*impl_->pattern, text, 0);
  } catch (const Overrun&) {
    throw Error("regex \"" + pattern_ + "\" ran out of backtracking room");
  }
}

bool Regex::matches(std::string_view text) const {
  const Subject subject(text);
  Run run(*impl_->pattern, subject, 0);
  UErrorCode status = U_ZERO_ERROR;
  const bool whole = run->matches(status);
  // Tested before check, which would throw Overrun out of this method, where nothing catches it.
  if (isOverrun(status)) throw Error("regex \"" + pattern_ + "\" ran out of backtracking room");
  check(status, "match");
  return whole;
}

std::optional<RegexMatch> Regex::find(std::string_view text) const {
  try {
    const Subject subject(text);
    Run run(*impl_->pattern, subject, 0);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = run->find(0, status);
    check(status, "search");
    if (!found) return std::nullopt;
    return matchOf(*run, subject);
  } catch (const Overrun&) {
    throw Error("regex \"" + pattern_ + "\" ran out of backtracking room");
  }
}

std::vector<RegexMatch> Regex::findAll(std::string_view text) const {
  try {
    return findAllIn(*impl_->pattern, text, 0);
  } catch (const Overrun&) {
    throw Error("regex \"" + pattern_ + "\" ran out of backtracking room");
  }
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
  try {
    return replaceAllIn(*impl_->pattern, text, replacement, 0);
  } catch (const Overrun&) {
    throw Error("regex \"" + pattern_ + "\" ran out of backtracking room");
  }
}

std::optional<bool> Regex::trySearch(std::string_view text, int limitMs) const {
  try {
    // Raising the limit to at least 1 keeps a zero or negative value from meaning unlimited in
    // Run.
    return searchIn(*impl_->pattern, text, std::max(limitMs, 1));
  } catch (const Overrun&) {
    return std::nullopt;
  } catch (const Error&) {
    return std::nullopt;  // ICU could not finish: the caller fails closed either way
  }
}

std::optional<std::vector<RegexMatch>> Regex::tryFindAll(std::string_view text, int limitMs) const {
  try {
    return findAllIn(*impl_->pattern, text, std::max(limitMs, 1));
  } catch (const Overrun&) {
    return std::nullopt;
  } catch (const Error&) {
    return std::nullopt;  // ICU could not finish: the caller fails closed either way
  }
}

// Only Overrun becomes nullopt here: a replacement naming a missing group still throws Error.
std::optional<std::string> Regex::tryReplaceAll(std::string_view text, std::string_view replacement,
                                                int limitMs) const {
  try {
    return replaceAllIn(*impl_->pattern, text, replacement, std::max(limitMs, 1));
  } catch (const Overrun&) {
    return std::nullopt;
  }
}

std::string Regex::escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size() * 2);
  for (const char c : literal) {
    // Letters and digits stay bare because a backslash gives many of them a meaning, as in \d, and
    // bytes from 0x80 up belong to UTF-8 sequences that must not be split. So "a.b" becomes
    // "a\.b". The cast keeps isalnum from getting a negative value.
    const auto u = static_cast<unsigned char>(c);
    // A backslash before any ASCII character that is not a letter or digit quotes it.
    const bool punctuation = u < 0x80 && u > 0x20 && !std::isalnum(u);
    if (punctuation) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace lumo
