#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include "kit/perception/Observation.hpp"

namespace lumo::test {

// A run of one application on 2026-07-01, starting at the given minute past 09:00 UTC.
Observation runAt(int minute, std::optional<std::string> space = std::nullopt,
                  std::optional<std::string> title = std::nullopt,
                  std::optional<std::string> text = std::nullopt);

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace lumo::test

namespace lumo::test {

// Makes a folder refuse new entries for as long as it lives: by permissions, or, for a
// process that ignores them (root), by the file system's immutable flag. `active()` is
// false when neither works here; the folder is restored afterwards.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::filesystem::path dir);
  ~UnwritableFolder();
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  bool active() const { return active_; }

 private:
  std::filesystem::path dir_;
  bool active_ = false;
  bool immutable_ = false;
};

}  // namespace lumo::test
