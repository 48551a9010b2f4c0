#include "kit/shell/OnboardingState.hpp"

#include <fcntl.h>

#include <filesystem>
#include <system_error>

#include "kit/base/Files.hpp"
#include "kit/memory/Workspace.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

fs::path markerPath(const Workspace& workspace) { return workspace.agentDir() / "onboarded.flag"; }

}  // namespace

bool OnboardingState::isDone(const Workspace& workspace) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(markerPath(workspace), ec));
}

void OnboardingState::markDone(const Workspace& workspace) {
  // The agent folder is never created here, a link at the marker is not followed (it
  // would empty the file it points at) and a FIFO there cannot block the ceremony's end.
  UniqueFd fd(::open(markerPath(workspace).c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
}

}  // namespace lumo
