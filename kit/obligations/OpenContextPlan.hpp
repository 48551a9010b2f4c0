#pragma once
#include <optional>
#include <string>

namespace lumo {

// Plans how to reopen the place a commitment was seen.
struct OpenContextPlan {
  // The first file path named in a window title, "~/" expanded to the home folder:
  // the title's pieces (cut at "—", "-", "|" and "·", trimmed), then the whole title,
  // the first that starts with "/" and holds a "."; else the first match of
  // "(~/|/)[^\s:]+\.\w{1,8}" in the title. Nothing for an absent or empty title.
  static std::optional<std::string> filePath(const std::optional<std::string>& title);
};

}  // namespace lumo
