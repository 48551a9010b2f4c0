#pragma once
#include <optional>
#include <string>

#include "app/platform/session/DesktopSession.hpp"
#include "kit/hands/DesktopAccess.hpp"

class QMimeData;

namespace lumo {

// The one place the app puts text on the clipboard for the operator to paste: marked
// concealed, so clipboard managers do not record it, and cleared after a delay if it is
// still there. On wlroots desktops it goes through data control: the compositor ignores a
// clipboard set by a client without recent input of its own, as a tray app mostly is, and
// the operator would paste their old copy. Main thread only.
struct ClipboardHygiene {
  // The marker macOS clipboard tools honour, kept for parity; KDE's history honours the
  // password-manager hint.
  static constexpr const char* concealed = "org.nspasteboard.ConcealedType";
  static constexpr const char* passwordManagerHint = "x-kde-passwordManagerHint";

  static constexpr const char* utf8Text = "text/plain;charset=utf-8";

  // `text` as plain text plus the two markers; the formats for a clipboard served without
  // the toolkit name the text's encoding too.
  static QMimeData* concealedMimeData(const std::string& text);
  static ClipboardContents concealedContents(const std::string& text);
  // Puts `text` on the clipboard, concealed; with a delay, clears it then unless the
  // operator has copied something else meanwhile. Every caller passes 120 seconds.
  static void write(const std::string& text, std::optional<int> clearAfterSeconds,
                    const DesktopSession& session = DesktopSession::detect());
};

}  // namespace lumo
