#include "kit/spaces/SignalsStore.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"

namespace lumo {

std::filesystem::path SignalsStore::fileFor(const std::string& spaceID) const {
  return workspace_.spaceDir(spaceID) / "signals.json";
}

std::optional<SpaceSignals> SignalsStore::load(const std::string& spaceID) const {
  if (!Workspace::isValidSpaceId(spaceID)) return std::nullopt;
  const auto file = fileFor(spaceID);
  // The file is the operator's to edit: only a regular file is read, so a FIFO cannot
  // block the resolver and a device cannot be read forever.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  auto read = readJsonFile(file);
  if (!read.ok()) return std::nullopt;
  try {
    auto signals = read.value.get<SpaceSignals>();
    // The record's own id is what the resolver hands out as the current space.
    if (!Workspace::isValidSpaceId(signals.spaceID)) return std::nullopt;
    return signals;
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

bool SignalsStore::update(const std::string& spaceID, const Change& change) const {
  const auto file = fileFor(spaceID);
  // Every writer of the file holds its lock from read to write: a merge's union and a
  // seed racing it never write over each other, and the temporaries of a write killed
  // mid-way (none is live under the lock) go.
  const FileLock::Guard guard(file);
  auto next = change(load(spaceID));
  if (!next) return false;
  removeLeftoverTemporaries(file);
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && !load(spaceID)) {
    setAsideCorrupt(file, "spaces");
  }
  writeJsonFile(file, Json(*next));
  return true;
}

void SignalsStore::save(const SpaceSignals& signals) const {
  update(signals.spaceID, [&](const std::optional<SpaceSignals>&) { return signals; });
}

void SignalsStore::seedIfAbsent(const std::string& spaceID, const std::string& display) const {
  update(spaceID, [&](const std::optional<SpaceSignals>& current) -> std::optional<SpaceSignals> {
    if (current) return std::nullopt;
    return SpaceSignals{spaceID, {}, {display}, {}, {}, 1.0};
  });
}

}  // namespace lumo
