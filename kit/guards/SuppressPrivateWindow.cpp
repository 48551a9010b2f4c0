#include "kit/guards/SuppressPrivateWindow.hpp"

#include <array>
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

struct BrowserMarker {
  std::string_view browserWord;  // in the lower-cased application name
  std::string_view marker;       // in the lower-cased title
};

// What each browser writes in a private window's title. On Linux, Firefox ESR ends the
// X11 title with "Mozilla Firefox Private Browsing"; Chromium shows "(Incognito)" only in
// the accessible name of the window's frame (see the overload taking both titles).
constexpr std::array<BrowserMarker, 6> kBrowserMarkers = {{
    {"chrome", "incognito"},
    {"safari", "private"},
    {"firefox", "private browsing"},
    {"edge", "inprivate"},
    {"arc", "incognito"},
    {"brave", "private"},
}};

// Markers that mean a private window whatever application shows them.
constexpr std::array<std::string_view, 3> kAnyAppMarkers = {"incognito", "inprivate",
                                                            "private browsing"};

}  // namespace

bool SuppressPrivateWindow::isPrivate(std::string_view appName,
                                      const std::optional<std::string>& title) {
  const std::string lowerTitle = title ? text::toLower(*title) : std::string();
  if (lowerTitle.empty()) return false;
  const std::string lowerApp = text::toLower(appName);
  for (const auto& pair : kBrowserMarkers) {
    if (text::contains(lowerApp, pair.browserWord) && text::contains(lowerTitle, pair.marker)) {
      return true;
    }
  }
  for (auto marker : kAnyAppMarkers) {
    if (text::contains(lowerTitle, marker)) return true;
  }
  return false;
}

bool SuppressPrivateWindow::isPrivate(std::string_view appName,
                                      const std::optional<std::string>& windowTitle,
                                      const std::optional<std::string>& accessibleTitle) {
  return isPrivate(appName, windowTitle) || isPrivate(appName, accessibleTitle);
}

bool SuppressPrivateWindow::isPrivateWindow(std::string_view appName,
                                            const std::optional<std::string>& windowTitle,
                                            const std::vector<std::string>& accessibleNames) {
  return privateTitle(appName, windowTitle, accessibleNames).has_value();
}

std::optional<std::string> SuppressPrivateWindow::privateTitle(
    std::string_view appName, const std::optional<std::string>& windowTitle,
    const std::vector<std::string>& accessibleNames) {
  if (!windowTitle || windowTitle->empty()) return std::nullopt;
  if (isPrivate(appName, windowTitle)) return windowTitle;
  for (const auto& name : accessibleNames) {
    if (name.starts_with(*windowTitle) && isPrivate(appName, name)) return name;
  }
  return std::nullopt;
}

}  // namespace lumo
