#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "kit/memory/Commitment.hpp"

namespace lumo {

// Decides whether text the operator is typing is a first-person promise ("I'll send the
// revised deck on friday", "te mando el contrato mañana") and pulls out what was
// promised and the deadline named, both from the promising sentence alone, and a confidence.
// English and Spanish, from fixed tables; no state, no file, no model. Typed text is untrusted:
// ASCII text is read by one linear walk, other text by patterns that run under the regex time
// limit, where an overrun finds no promise.
struct PromiseWatcher {
  struct Detected {
    std::string action;                    // its sentence, cleaned; at least 3 characters
    std::optional<std::string> duePhrase;  // "2026-07-15", "end of day", "friday"…
    double confidence = 0;                 // 0.80 to 0.97

    bool operator==(const Detected&) const = default;
  };

  // `context` is accepted and not used.
  static std::optional<Detected> detect(std::string_view text,
                                        const std::optional<std::string>& context = std::nullopt);
  // The extraction record: description = action, the operator owes it, due = the phrase.
  static Commitment asCommitment(const Detected& detected);

  // The steps of detect, exposed for their own tests.
  // Drops ">" lines and everything from an "On … wrote:" header on.
  static std::string stripQuoted(std::string_view text);
  // The first ISO date, else the first due phrase, else the first day word in list order.
  static std::optional<std::string> extractDue(std::string_view lowered);
  // The promise wording and a trailing deadline removed; nullopt on a runaway match.
  static std::optional<std::string> cleanAction(std::string_view text);
};

}  // namespace lumo
