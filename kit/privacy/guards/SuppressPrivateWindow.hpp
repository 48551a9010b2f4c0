#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Tells from an application's name and its window title whether the operator is in a
// private (incognito) browser window. Plain substring tests on lower-cased text: the
// browsers announce private windows in a title, and nothing better is visible from
// outside the process.
struct SuppressPrivateWindow {
  // `appName` is the application's display name ("" when it has none). An absent or
  // empty title is never private.
  static bool isPrivate(std::string_view appName, const std::optional<std::string>& title);

  // A window read both ways: its X11 title and the accessible name of its frame in the
  // accessibility tree. Chromium names an incognito window on X11 exactly like a normal
  // one ("Secure Bank Login - Chromium") and says "(Incognito)" only in the frame's
  // accessible name, so the window is private when either title says so.
  static bool isPrivate(std::string_view appName, const std::optional<std::string>& windowTitle,
                        const std::optional<std::string>& accessibleTitle);
};

}  // namespace lumo
