/*
 * Creates a uniquely named folder under the system's temporary directory and removes it on
 * destruction, with an empty path standing for failure.
 */
#include "kit/briefs/SelftestFolder.hpp"

#include <sys/stat.h>

#include <string>
#include "kit/base/Uuid.hpp"

namespace lumo {

SelftestFolder::SelftestFolder(std::string_view prefix) {
  std::error_code ec;
  const auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) return;
  const auto candidate = temp / (std::string(prefix) + newUuid());
  // mkdir fails on an existing name, so `path_` is set only for a folder created here.
  if (::mkdir(candidate.c_str(), 0700) == 0) path_ = candidate;
}

SelftestFolder::~SelftestFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // unlinks symlinks, never descends through them
}

}  // namespace lumo
