#include "kit/model/SuppressPrivateWindow.hpp"

#include <array>
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

struct BrowserMarker {
  std::string_view browserWord;  // in the lower-cased application name
  std::string_view marker;       // in the lower-cased title
};

// The first six pairs name what each browser writes on macOS. On Linux, Chromium-family
// browsers append a parenthesised mode to the window title: Chrome's "(Incognito)" is
// caught by the markers below, Brave's "(Private)" by its pair. Vivaldi and Opera are
// taken to do the same; their pairs ask for the parenthesised form only, so a page that
// merely has the word "private" in its title is still captured as usual.
constexpr std::array<BrowserMarker, 8> kBrowserMarkers = {{
    {"chrome", "incognito"},
    {"safari", "private"},
    {"firefox", "private browsing"},
    {"edge", "inprivate"},
    {"arc", "incognito"},
    {"brave", "private"},
    {"vivaldi", "(private)"},
    {"opera", "(private)"},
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

}  // namespace lumo
