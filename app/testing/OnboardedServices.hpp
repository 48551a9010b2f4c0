#pragma once
// Services for a delegate under test over a workspace already marked onboarded, so launch
// goes straight to the tray instead of the first-run ceremony.
#include <filesystem>

#include "app/AppDelegate.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/Files.hpp"

namespace lumo::test {

inline AppServices onboardedServices(const std::filesystem::path& root, Defaults& defaults) {
  std::filesystem::create_directories(root / "agent");
  writeFileAtomically(root / "agent" / "onboarded.flag", "");
  AppServices services;
  services.workspaceRoot = root;
  services.defaults = &defaults;
  return services;
}

}  // namespace lumo::test
