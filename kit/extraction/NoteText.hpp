#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// The text of a watched note as UTF-8, whatever the editor saved it in.
struct NoteText {
  // UTF-8 (a leading byte-order mark dropped), or UTF-16 in the byte order its byte-order
  // mark gives (Windows editors save "Unicode" text so). nullopt for anything else. `cut`:
  // the bytes are only the file's first part, so a character split at their end is left
  // out instead of failing the note.
  static std::optional<std::string> decode(std::string_view bytes, bool cut);
};

}  // namespace lumo
