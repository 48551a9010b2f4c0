#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The seven Markdown notes of a new workspace's agent/ folder.
struct SoulTemplates {
  struct File {
    std::string name;
    std::string body;  // lines joined by "\n", no final line feed
    bool operator==(const File&) const = default;
  };

  // SOUL.md, BRAIN.md, MISSION.md, USER.md, TOOLS.md, HEARTBEAT.md, MEMORY.md, in this
  // order. Only USER.md depends on the name (its "name: " line, the name verbatim).
  static std::vector<File> files(std::string_view operatorName);
};

}  // namespace lumo
