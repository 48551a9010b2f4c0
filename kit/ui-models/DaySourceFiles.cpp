#include "kit/ui-models/DaySourceFiles.hpp"

#include <algorithm>

#include "kit/base/FileStamp.hpp"
#include "kit/ui-models/KeptStamp.hpp"

namespace lumo {

namespace fs = std::filesystem;

std::vector<fs::path> DaySourceFiles::of(const Workspace& workspace) {
  const fs::path agent = workspace.agentDir();
  // The store's choice and both its back-ends (a database in WAL mode writes its log
  // first), the verdict and snooze ledgers, and the operator's name.
  std::vector<fs::path> files = {agent / "store.json",   agent / "brain.db",
                                 agent / "brain.db-wal", agent / "commitment-resolutions.json",
                                 agent / "snoozed.json", agent / "USER.md"};
  std::vector<std::string> spaces;
  std::error_code ec;
  for (fs::directory_iterator it(workspace.spacesDir(), ec), end; !ec && it != end;
       it.increment(ec))
    spaces.push_back(it->path().filename().string());
  std::sort(spaces.begin(), spaces.end());
  for (const auto& space : spaces) {
    const fs::path dir = workspace.spacesDir() / space;
    files.push_back(dir / "SPACE.md");
    files.push_back(dir / "commitments.json");
  }
  return files;
}

std::string DaySourceFiles::stamp(const Workspace& workspace) { return stampOf(of(workspace)); }

std::string DaySourceFiles::stampOf(const std::vector<fs::path>& files) {
  std::string text;
  for (const auto& file : files) text += KeptStamp::line(file, FileStamp::of(file));
  return text;
}

}  // namespace lumo
