/*
 * Turns the back-end choice into a one-key JSON object and back. Both directions rest on the same
 * two spellings: a name that toString writes and parseStoreBackend does not accept would be saved
 * and then read back as the default.
 */
#include "kit/memory/StoreConfig.hpp"

#include "kit/base/Json.hpp"
#include "kit/memory/SettingsFile.hpp"

namespace fs = std::filesystem;

namespace lumo {

std::string toString(StoreBackend backend) {
  return backend == StoreBackend::sqlite ? "sqlite" : "file";
}

std::optional<StoreBackend> parseStoreBackend(std::string_view text) {
  if (text == "file") return StoreBackend::file;
  if (text == "sqlite") return StoreBackend::sqlite;
  return std::nullopt;
}

namespace {

fs::path fileOf(const Workspace& workspace) { return workspace.agentDir() / "store.json"; }

std::optional<StoreConfig> decode(const Json& j) {
  auto name = getOptional<std::string>(j, "backend");
  if (!name) return std::nullopt;
  auto backend = parseStoreBackend(*name);
  if (!backend) return std::nullopt;
  return StoreConfig{*backend};
}

}  // namespace

StoreConfig StoreConfig::load(const Workspace& workspace) {
  auto object = SettingsFile::readObject(fileOf(workspace));
  // No object, no "backend" string and an unknown name all end as nullopt here, so {"backend":
  // "SQLite"} gives StoreConfig{}, the file back-end.
  return (object ? decode(*object) : std::nullopt).value_or(StoreConfig{});
}

void StoreConfig::save(const StoreConfig& config, const Workspace& workspace) {
  Json j = Json::object();
  j["backend"] = toString(config.backend);
  SettingsFile::save(fileOf(workspace), j,
                     [](const Json& object) { return decode(object).has_value(); });
}

}  // namespace lumo
