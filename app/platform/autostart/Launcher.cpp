#include "app/platform/autostart/Launcher.hpp"

#include <cstdlib>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/shell/AutostartEntry.hpp"

namespace lumo {

namespace fs = std::filesystem;

fs::path Launcher::forUser() {
  fs::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = fs::path(home) / ".local" / "share";
  }
  return data / "applications" / AutostartEntry::fileName;
}

bool Launcher::install(const fs::path& entry, const fs::path& executable) {
  const std::string wanted = AutostartEntry::launcherContents(executable.string());
  if (const auto existing = readFile(entry)) {
    if (*existing == wanted) return true;
    if (existing->find(AutostartEntry::launcherMarker) == std::string::npos) return true;
  }
  try {
    writeFileAtomically(entry, wanted);
    log("launcher", "the applications menu's Lumo entry runs `lumo --summon`: " + entry.string());
    return true;
  } catch (const std::exception& error) {
    log("launcher", std::string("could not write the launcher: ") + error.what());
    return false;
  }
}

}  // namespace lumo
