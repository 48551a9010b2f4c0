#include "kit/spaces/SignalsStore.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"

namespace lumo {

std::filesystem::path SignalsStore::fileFor(const std::string& spaceID) const {
  return workspace_.spaceDir(spaceID) / "signals.json";
}

std::optional<SpaceSignals> SignalsStore::load(const std::string& spaceID) const {
  if (!Workspace::isValidSpaceId(spaceID)) return std::nullopt;
  auto read = readJsonFile(fileFor(spaceID));
  if (!read.ok()) return std::nullopt;
  try {
    return read.value.get<SpaceSignals>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<SpaceSignals> SignalsStore::all() const {
  std::vector<SpaceSignals> signals;
  for (const auto& space : workspace_.listSpaces()) {
    if (auto s = load(space.id)) signals.push_back(std::move(*s));
  }
  return signals;
}

void SignalsStore::save(const SpaceSignals& signals) const {
  const auto file = fileFor(signals.spaceID);
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && !load(signals.spaceID)) {
    setAsideCorrupt(file, "spaces");
  }
  writeJsonFile(file, Json(signals));
}

void SignalsStore::seedIfAbsent(const std::string& spaceID, const std::string& display) const {
  if (load(spaceID)) return;
  save(SpaceSignals{spaceID, {}, {display}, {}, {}, 1.0});
}

}  // namespace lumo
