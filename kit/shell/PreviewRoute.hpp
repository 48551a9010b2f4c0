#pragma once
// Preview mode (LUMO_UI_PREVIEW, present even when empty): which preview a name asks for,
// and where the rendered drawer is dumped.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

enum class PreviewEntry {
  ceremony,   // "cer-…"
  inspector,  // "inspector…"
  call,       // "call-…"
  health,     // exactly "health"
  week,       // "week…"
  toast,      // "toast…"
  executor,   // "executor…"
  takeover,   // "takeover…"
  island,     // "island…"
  generic,    // anything else, the empty name included
};

struct PreviewRoute {
  static constexpr const char* environmentKey = "LUMO_UI_PREVIEW";

  // The first rule that matches, in the order of the enumeration.
  static PreviewEntry entryFor(std::string_view name);
  // "/tmp/lumo-ui-drawer-<name>.png"; none for a name that could leave /tmp or cut the
  // path ("/", "..", NUL).
  static std::optional<std::filesystem::path> drawerDumpPath(std::string_view name);
};

}  // namespace lumo
