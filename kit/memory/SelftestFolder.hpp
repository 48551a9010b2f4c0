#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/memory/Workspace.hpp"

namespace lumo {

// A throwaway folder for a self-check: "<temp>/<prefix><UUID>", made by one mkdir that
// fails when anything already sits at that path (so nothing is ever written through a
// link someone planted), private to the operator, and removed with everything in it when
// the owner goes. Removal never follows links; a failed removal is ignored.
class SelftestFolder {
 public:
  // `prefix` such as "lumo-snooze-". path() is empty when the folder could not be made.
  explicit SelftestFolder(std::string_view prefix);
  ~SelftestFolder();
  SelftestFolder(const SelftestFolder&) = delete;
  SelftestFolder& operator=(const SelftestFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  // A workspace here, scaffolded for "tester", with each of `clientSpaces` (id, display
  // name) as a redacted client space. Without a folder it points where nothing can be
  // written, so the checks that need files fail instead of writing elsewhere; a step that
  // throws is left for those checks to find.
  Workspace workspace(
      const std::vector<std::pair<std::string, std::string>>& clientSpaces = {}) const;

 private:
  std::filesystem::path path_;
};

}  // namespace lumo
