#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Tells from an application's name and its window title whether the operator is in a
// private (incognito) browser window. Plain substring tests on lower-cased text: the
// browsers announce private windows in the title, and nothing better is visible from
// outside the process.
struct SuppressPrivateWindow {
  // `appName` is the application's display name ("" when it has none). An absent or
  // empty title is never private.
  static bool isPrivate(std::string_view appName, const std::optional<std::string>& title);
};

}  // namespace lumo
