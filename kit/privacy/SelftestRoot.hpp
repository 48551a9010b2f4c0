#pragma once
#include <filesystem>
#include <string>

namespace lumo {

// A self-check's scratch folder in the temporary folder (TMPDIR honoured). Whatever sits
// at the path is removed first (links themselves, never what they point at); the folder
// is then made by a mkdir that fails on an existing path, so nothing planted in between
// is written through. Removed, again without following links, when the root goes.
class SelftestRoot {
 public:
  // "<tmp>/<name>".
  explicit SelftestRoot(const std::string& name);
  ~SelftestRoot();
  SelftestRoot(const SelftestRoot&) = delete;
  SelftestRoot& operator=(const SelftestRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // False when the folder could not be made as a fresh folder of our own.
  bool made() const { return made_; }

 private:
  std::filesystem::path path_;
  bool made_ = false;
};

}  // namespace lumo
