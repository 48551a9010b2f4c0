/*
 * Maps a preview name to its entry by case-sensitive tests on its start, and builds the drawer's
 * dump path from the same name; neither function keeps state.
 */
#include "kit/shell/PreviewRoute.hpp"

namespace lumo {

PreviewEntry PreviewRoute::entryFor(std::string_view name) {
  if (name.starts_with("cer-")) return PreviewEntry::ceremony;
  if (name.starts_with("inspector")) return PreviewEntry::inspector;
  // The hyphen is part of the rule, so a bare "call" falls through to generic.
  if (name.starts_with("call-")) return PreviewEntry::call;
  // A whole-name match: "healthy" ends up generic.
  if (name == "health") return PreviewEntry::health;
  if (name.starts_with("week")) return PreviewEntry::week;
  if (name.starts_with("toast")) return PreviewEntry::toast;
  if (name.starts_with("executor")) return PreviewEntry::executor;
  if (name.starts_with("takeover")) return PreviewEntry::takeover;
  if (name.starts_with("island")) return PreviewEntry::island;
  return PreviewEntry::generic;
}

std::optional<std::filesystem::path> PreviewRoute::drawerDumpPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  // An empty name passes the checks and gives "/tmp/lumo-ui-drawer-.png".
  return std::filesystem::path("/tmp/lumo-ui-drawer-" + std::string(name) + ".png");
}

}  // namespace lumo
