#include "kit/memory/StoreConfig.hpp"

#include <system_error>

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"

namespace fs = std::filesystem;

namespace lumo {

std::string toString(StoreBackend backend) { return backend == StoreBackend::sqlite ? "sqlite" : "file"; }

std::optional<StoreBackend> parseStoreBackend(std::string_view text) {
  if (text == "file") return StoreBackend::file;
  if (text == "sqlite") return StoreBackend::sqlite;
  return std::nullopt;
}

namespace {

fs::path fileOf(const Workspace& workspace) { return workspace.agentDir() / "store.json"; }

std::optional<StoreConfig> decode(const std::string& bytes) {
  auto j = parseJson(bytes);
  if (!j || !j->is_object()) return std::nullopt;
  auto name = getOptional<std::string>(*j, "backend");
  if (!name) return std::nullopt;
  auto backend = parseStoreBackend(*name);
  if (!backend) return std::nullopt;
  return StoreConfig{*backend};
}

}  // namespace

StoreConfig StoreConfig::load(const Workspace& workspace) {
  auto bytes = readFile(fileOf(workspace));
  if (!bytes) return {};
  return decode(*bytes).value_or(StoreConfig{});
}

void StoreConfig::save(const StoreConfig& config, const Workspace& workspace) {
  const fs::path file = fileOf(workspace);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw Error("cannot create " + file.parent_path().string() + ": " + ec.message());

  if (fs::exists(fs::symlink_status(file, ec))) {
    auto bytes = readFile(file);
    if ((!bytes || !decode(*bytes)) && !setAsideCorrupt(file, "memory")) {
      throw Error("store.json does not decode and could not be set aside");
    }
  }
  Json j = Json::object();
  j["backend"] = toString(config.backend);
  writeFileAtomically(file, toPrettyJson(j));
}

}  // namespace lumo
