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
  // The id of the first on-device-only space (in listing order) whose display name
  // stands in `text` as whole words, ignoring case, punctuation and spacing ("ACME-co"
  // names "Acme Co"; "Acmeville" does not name "Acme"). A name with fewer than three
  // letters or digits cannot be told from ordinary words and is not looked for. The
  // space `except` is skipped: the egress guard already refuses it. Never fails.
  static std::optional<std::string> namedIn(
      std::string_view text, const Workspace& workspace,
      const std::optional<std::string>& except = std::nullopt);

  // Lower-cased runs of letters, marks and numbers, after compatibility folding (so
  // full-width letters read as plain ones).
  static std::vector<std::string> words(std::string_view text);
};

}  // namespace lumo
