#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The result of one redaction: the text with every secret masked, and how many matches
// each mask replaced (masks that matched nothing are absent).
struct Redaction {
  std::string text;
  std::map<std::string, int> masked;
  bool operator==(const Redaction&) const = default;
};

// Masks secrets and personal identifiers with thirteen ordered, case-insensitive rules
// ("[REDACTED:PRIVATE_KEY]", "[REDACTED:API_KEY]" … "[REDACTED:HEX]"). Each rule sees the
// text as the earlier rules left it. Stateless and safe to share across threads.
//
// The text is untrusted, so every rule runs under a time limit. When a rule overruns, the
// whole redaction is refused (nullopt): nothing unredacted may pass, so a caller must then
// drop or refuse the text rather than use it.
class Redactor {
 public:
  static const Redactor& shared();

  std::optional<Redaction> redact(std::string_view text) const;
  // The text of `redact` alone.
  std::optional<std::string> scrub(std::string_view text) const;
};

}  // namespace lumo
