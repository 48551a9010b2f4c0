#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// Text that names a sealed (on-device-only) space is about that space, whatever window
// or folder it was read in, so it must not go to a model. Distillation reads the
// anchored space only from the model's reply, after the text has left; this check runs
// before anything is sent.
struct SealedSpaces {
  // The id of the first on-device-only space (in listing order) that a run of words in
  // `text` names as loosely as the entity resolver would file a name there: the words
  // are compared folded (case, accents, look-alike letters, full-width forms, invisible
  // characters, markup and spacing do not count; "ACME-co", "Ａｃｍｅ Co" and "Acme Co"
  // are one name) and by the resolver's own test (one name begins the other, or a
  // misspelling of up to two characters), over runs of as many words as the name or one
  // more. A sealed space named with a common word ("Personal") therefore keeps every
  // text using that word, or one close to it, on the machine. A name with fewer than three letters
  // or digits ("HR") is too close to ordinary words for the loose match; it counts only
  // as the exact run of its whole folded words. The space `except` is
  // skipped: the egress guard already refuses it. Never fails.
  static std::optional<std::string> namedIn(
      std::string_view text, const Workspace& workspace,
      const std::optional<std::string>& except = std::nullopt);

  // Runs of letters and numbers of the folded text (see `namedIn`).
  static std::vector<std::string> words(std::string_view text);
};

}  // namespace lumo
