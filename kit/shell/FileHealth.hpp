#pragma once
// The health item that names the person's files Lumo could not read whole: each copy set
// aside beside its file, and each file it cannot read at all (so its changes are not
// saved). The records in a set-aside copy are the person's; the item says where they are.
#include <filesystem>
#include <optional>
#include <vector>
#include "kit/base/Files.hpp"
#include "kit/shell/HealthEngine.hpp"

namespace lumo {

struct FileHealth {
  // Degraded while any notice holds; nullopt when none does. `workspaceRoot` names a
  // space's file by the space ("commitments.json of space acme").
  static std::optional<HealthItem> item(const std::vector<FileNotice>& notices,
                                        const std::filesystem::path& workspaceRoot);
};

}  // namespace lumo
