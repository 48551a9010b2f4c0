#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace lumo::test {

// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path` (creating folders) with plain I/O, for fixtures.
void writeFixture(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or "<missing>".
std::string slurp(const std::filesystem::path& path);
// Regular files under `folder` (recursively) whose name contains `needle`.
int countFilesNamed(const std::filesystem::path& folder, std::string_view needle);

// Makes a folder refuse new entries while alive: chmod 0555 for a normal user, the
// immutable flag for root (who ignores permission bits). `active()` is false when the
// file system refuses both; tests that need it then skip.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool active() const { return active_; }

 private:
  std::filesystem::path folder_;
  bool active_ = false;
  bool immutable_ = false;
};

}  // namespace lumo::test
