#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/guards/SuppressGrounding.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The specifics of a drafted reply that the space's own material does not back, and the
// one-line warning typed replies carry. The material: the display name, the draft
// target's commitment and its memory lines.
struct DraftGrounding {
  // Empty when live suppression is off (the typing flows then say the check was off).
  static std::vector<SuppressGrounding::Flag> flags(
      const Workspace& workspace, std::shared_ptr<MemoryStore> store, const std::string& draft,
      const std::string& space, const std::string& today, bool liveSuppressEnabled);
  // "⚠︎ Double-check before sending — Lumo couldn't confirm: " and the first four flags
  // (an instruction artifact as "a command-like phrase"); nullopt for no flags.
  static std::optional<std::string> warning(const std::vector<SuppressGrounding::Flag>& flags);
};

}  // namespace lumo
