#pragma once
#include <optional>
#include <string>

class QMimeData;

namespace lumo {

// The one place the app puts text on the clipboard for the operator to paste: marked
// concealed, so clipboard managers do not record it, and cleared after a delay if it is
// still there. Main thread only.
struct ClipboardHygiene {
  // The marker macOS clipboard tools honour, kept for parity; KDE's history honours the
  // password-manager hint.
  static constexpr const char* concealed = "org.nspasteboard.ConcealedType";
  static constexpr const char* passwordManagerHint = "x-kde-passwordManagerHint";

  // `text` as plain text plus the two markers.
  static QMimeData* concealedMimeData(const std::string& text);
  // Puts `text` on the clipboard, concealed; with a delay, clears it then unless the
  // operator has copied something else meanwhile. Every caller passes 120 seconds.
  static void write(const std::string& text, std::optional<int> clearAfterSeconds);
};

}  // namespace lumo
