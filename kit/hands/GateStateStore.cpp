/*
 * Reads and writes the lanes' success counts as a JSON file. load and save share one strict
 * decoder: load turns a file it rejects into an empty map, and save uses the same verdict to
 * decide whether the existing file must be set aside before the new one takes its place.
 */
#include "kit/hands/GateStateStore.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

namespace {

// The lanes in `text`, or nullopt when any part of it does not decode.
std::optional<LaneMap> decode(const std::string& text) {
  const auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  LaneMap lanes;
  for (const auto& [id, entry] : json->items()) {
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find("successes");
    if (it == entry.end()) return std::nullopt;
    const auto count = exactInteger<std::int64_t>(*it);
    if (!count) return std::nullopt;
    // A stored 7 becomes 3 and a stored -2 becomes 0.
    lanes[ActionLane{id}] =
        LaneGraduation{std::clamp<std::int64_t>(*count, 0, ActionGate::graduationThreshold)};
  }
  return lanes;
}

}  // namespace

GateStateStore::GateStateStore(const Workspace& workspace)
    : url_(workspace.agentDir() / "hands-gate-state.json") {}

LaneMap GateStateStore::load() const {
  const auto text = readFile(url_);
  if (!text) return {};
  return decode(*text).value_or(LaneMap{});
}

void GateStateStore::save(const LaneMap& lanes) const {
  Json json = Json::object();
  for (const auto& [lane, graduation] : lanes) json[lane.id] = graduation;
  try {
    std::error_code ec;
    // The error is not looked at here; if the folder is missing, the steps below have to deal with
    // it.
    std::filesystem::create_directories(url_.parent_path(), ec);
    // The gated hands and the executor flow both save: one at a time, across processes.
    const FileLock::Guard guard(url_);
    removeLeftoverTemporaries(url_);
    // Checked under the lock, so no other holder can replace the file between this look and the
    // write. A missing file skips the step.
    if (const auto existing = readFile(url_); existing && !decode(*existing)) {
      setAsideCorrupt(url_, "hands");
    }
    writeFileAtomically(url_, toPrettyJson(json));
  } catch (const std::exception& error) {
    log("hands", std::string("couldn't save the lanes' trust: ") + error.what());
  }
}

}  // namespace lumo
