#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/Workspace.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// Reads and writes each space's spaces/<id>/signals.json. A cheap value over the
// workspace; the files are the truth.
class SignalsStore {
 public:
  explicit SignalsStore(Workspace workspace) : workspace_(std::move(workspace)) {}

  // The decoded signals; nullopt when the file is missing, not a regular file,
  // unreadable, does not decode, or either the id asked for or the record's own spaceID
  // cannot name a space folder. Never fails.
  std::optional<SpaceSignals> load(const std::string& spaceID) const;
  // The signals of every listed space (folders with a SPACE.md, sorted by id); spaces
  // without readable signals are skipped. Never fails.
  std::vector<SpaceSignals> all() const;
  // Replaces spaces/<spaceID>/signals.json atomically, creating the folder. A file there
  // that does not decode is set aside first. Throws lumo::Error.
  void save(const SpaceSignals& spaceSignals) const;
  // Saves {display as the one title fragment, weight 1} when the space has no readable
  // signals; a hand-edited file that does not decode is set aside, never lost. A file
  // that decodes is left untouched. Throws what save throws.
  void seedIfAbsent(const std::string& spaceID, const std::string& display) const;
  // Read-modify-write under the file's lock, which every save takes: `change` gets the
  // current signals (nullopt when none are readable) and returns what to save, or nullopt
  // to leave the file alone. True when it saved. Throws what save throws.
  using Change = std::function<std::optional<SpaceSignals>(const std::optional<SpaceSignals>&)>;
  bool update(const std::string& spaceID, const Change& change) const;

  std::filesystem::path fileFor(const std::string& spaceID) const;

 private:
  Workspace workspace_;
};

}  // namespace lumo
