#include "kit/shell/FileHealth.hpp"

#include <string>

namespace fs = std::filesystem;

namespace lumo {

namespace {

// "commitments.json of space acme", or the file's name where it is no space's.
std::string named(const fs::path& file, const fs::path& root) {
  const fs::path relative = file.lexically_relative(root);
  auto part = relative.begin();
  if (!relative.empty() && part != relative.end() && *part == "spaces" &&
      std::next(part) != relative.end() && std::next(part, 2) != relative.end()) {
    return file.filename().string() + " of space " + std::next(part)->string();
  }
  return file.filename().string();
}

}  // namespace

std::optional<HealthItem> FileHealth::item(const std::vector<FileNotice>& notices,
                                           const fs::path& workspaceRoot) {
  if (notices.empty()) return std::nullopt;
  std::string detail;
  for (const auto& n : notices) {
    if (!detail.empty()) detail += "; ";
    if (n.kind == FileNotice::Kind::setAside) {
      detail += named(n.file, workspaceRoot) + " did not read whole: kept as " +
                n.copy.filename().string() + " beside it";
    } else {
      detail += named(n.file, workspaceRoot) + " cannot be read: changes to it are not saved";
    }
  }
  HealthItem item;
  item.id = HealthCheckID::files;
  item.state = HealthState::degraded;
  item.title = "Files";
  item.detail = detail;
  return item;
}

}  // namespace lumo
