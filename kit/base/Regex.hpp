#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct RegexOptions {
  bool caseInsensitive = false;
  bool multiline = false;  // ^ and $ match at line ends
  bool dotAll = false;     // . matches line terminators
};

// One match; offsets are UTF-8 byte offsets into the searched text.
struct RegexMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
  // Capture groups 1…n; an unmatched group is nullopt.
  std::vector<std::optional<std::string>> groups;
};

// An ICU regular expression, compiled once. Immutable and safe to share across threads
// (each operation makes its own matcher). Patterns use ICU syntax; replacements use
// "$1" group references. The unlimited operations throw Error when ICU gives up (its
// backtracking stack limit) or a replacement names a missing group; invalid UTF-8 in the
// text reads as U+FFFD per byte while offsets still point into the original bytes.
class Regex {
 public:
  // Throws Error with ICU's reason when the pattern does not compile.
  explicit Regex(std::string_view pattern, RegexOptions options = {});
  ~Regex();
  Regex(const Regex&);
  Regex& operator=(const Regex&);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool search(std::string_view text) const;   // a match anywhere
  bool matches(std::string_view text) const;  // the whole text matches
  std::optional<RegexMatch> find(std::string_view text) const;
  std::vector<RegexMatch> findAll(std::string_view text) const;
  std::string replaceAll(std::string_view text, std::string_view replacement) const;

  // Time-limited variants for captured or synced text: nullopt when the whole operation
  // ran past `limitMs` (ICU match steps, roughly milliseconds) or hit ICU's stack limit.
  // trySearch and tryFindAll also give nullopt when ICU cannot finish for any other
  // reason. Callers fail closed on nullopt.
  std::optional<bool> trySearch(std::string_view text, int limitMs) const;
  std::optional<std::vector<RegexMatch>> tryFindAll(std::string_view text, int limitMs) const;
  std::optional<std::string> tryReplaceAll(std::string_view text, std::string_view replacement,
                                           int limitMs) const;

  const std::string& pattern() const { return pattern_; }

  // Escapes `literal` so it matches itself.
  static std::string escape(std::string_view literal);

 private:
  struct Impl;
  std::string pattern_;
  std::shared_ptr<const Impl> impl_;
};

// The default limit for regexes over untrusted text.
inline constexpr int kUntrustedRegexLimitMs = 250;

}  // namespace lumo
