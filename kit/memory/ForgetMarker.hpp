#pragma once
// agent/forget-pending.json: the forgets that have begun and not ended. The forget engine
// writes and finishes them; the other maintenance operations read it here, below the
// engine, to stay off a space whose forget is not finished.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include "kit/memory/Workspace.hpp"

namespace lumo {

struct ForgetMarker {
  static std::filesystem::path path(const Workspace& workspace);

  // The spaces that pending forgets name (a space forget, a fact forget in the space),
  // read under the marker's lock. nullopt when a marker is there and does not read: what
  // it holds cannot be ruled out.
  static std::optional<std::set<std::string>> spacesNamed(const Workspace& workspace);
};

}  // namespace lumo
