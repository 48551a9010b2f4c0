#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo::test {

inline StoredCommitment owed(std::string description, std::optional<std::string> due = std::nullopt,
                             std::string direction = "i_owe") {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = "notes.md";
  return c;
}

inline StoredCommitment owing(std::string description,
                              std::optional<std::string> due = std::nullopt) {
  return owed(std::move(description), std::move(due), "they_owe");
}

// The descriptions of `list`, in its order.
inline std::vector<std::string> descriptions(const std::vector<StoredCommitment>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.description);
  return out;
}

// A scaffolded workspace in a temp folder with a file store over it.
struct DraftingWorkspace {
  DraftingWorkspace() : workspace(dir.path()), store(std::make_shared<FileMemoryStore>(workspace)) {
    workspace.scaffold("tester");
  }

  void space(const std::string& id, const std::string& display,
             CloudPolicy policy = CloudPolicy::redacted) const {
    workspace.ensureSpace(id, display, "client", policy);
  }
  void add(const std::string& id, const std::vector<StoredCommitment>& items) const {
    store->addCommitments(id, items);
  }
  void memory(const std::string& id, const std::vector<std::string>& lines) const {
    Workspace::append(lines, workspace.spaceDir(id) / "MEMORY.md");
  }

  TempDir dir;
  Workspace workspace;
  std::shared_ptr<FileMemoryStore> store;
};

}  // namespace lumo::test
