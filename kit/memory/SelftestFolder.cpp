/*
 * Makes a uniquely named private directory under the system's temporary one, lays a Workspace out
 * inside it and removes it on destruction. Failure is carried as an empty path_, which the
 * destructor and workspace() both test.
 */
#include "kit/memory/SelftestFolder.hpp"

#include <sys/stat.h>

#include <exception>
#include <string>
#include "kit/base/Uuid.hpp"

namespace lumo {

SelftestFolder::SelftestFolder(std::string_view prefix) {
  std::error_code ec;
  const auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) return;
  const auto candidate = temp / (std::string(prefix) + newUuid());
  // path_ is set only once mkdir has succeeded, so the destructor can never remove a directory
  // this object did not make.
  if (::mkdir(candidate.c_str(), 0700) == 0) path_ = candidate;
}

SelftestFolder::~SelftestFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // unlinks symlinks, never descends through them
}

Workspace SelftestFolder::workspace(
    const std::vector<std::pair<std::string, std::string>>& clientSpaces) const {
  const Workspace workspace(ok() ? path_ : std::filesystem::path("/dev/null/lumo-selftest"));
  const auto attempt = [](auto&& step) {
    try {
      step();
    } catch (const std::exception&) {
    }
  };
  attempt([&] { workspace.scaffold("tester"); });
  for (const auto& space : clientSpaces)
    attempt(
        [&] { workspace.ensureSpace(space.first, space.second, "client", CloudPolicy::redacted); });
  return workspace;
}

}  // namespace lumo
