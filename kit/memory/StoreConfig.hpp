#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The memory back-ends: JSON files per scope, or one SQLite database.
enum class StoreBackend { file, sqlite };

std::string toString(StoreBackend backend);
// Exactly "file" or "sqlite" (case-sensitive); nullopt otherwise.
std::optional<StoreBackend> parseStoreBackend(std::string_view text);

// The workspace's choice of back-end, agent/store.json: {"backend": "file" | "sqlite"}.
struct StoreConfig {
  StoreBackend backend = StoreBackend::file;

  // The file's choice; `file` when it is missing, not JSON, lacks "backend" or names
  // neither back-end. Never fails.
  static StoreConfig load(const Workspace& workspace);
  // Writes agent/store.json pretty-printed, atomically. A file there that does not
  // decode is set aside first. Throws lumo::Error.
  static void save(const StoreConfig& config, const Workspace& workspace);

  bool operator==(const StoreConfig&) const = default;
};

}  // namespace lumo
