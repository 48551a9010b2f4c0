#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// What one changed file of a sync became.
struct SyncFileResult {
  std::string path;                    // standardized, as keyed in the sync state
  std::optional<std::string> spaceID;  // none when no space was found
  int staged = 0;                      // commitments staged for review
  bool operator==(const SyncFileResult&) const = default;
};

struct SyncReport {
  int changed = 0;                       // changed files, also those skipped or not filed
  std::vector<SyncFileResult> proposed;  // in the order handled
  int totalStaged() const;
  bool operator==(const SyncReport&) const = default;
};

// Turns a watched folder's new and changed Markdown and text files into proposals: each
// file is filed into a space (by its top-level sub-folder, or by the spaces' signals) and
// the start of its text goes through the fact proposer, which stages what is new for
// review. Holds nothing between runs but the folder's state file; the caller never runs
// two syncs of one folder at once.
class SyncEngine {
 public:
  SyncEngine(Workspace workspace, std::shared_ptr<MemoryStore> store, ModelProviderPtr provider);

  // Blocks on the model, one file at a time. Throws lumo::Error only when the new state
  // cannot be saved (what was staged stays staged; the files count as changed next time).
  SyncReport sync(const std::filesystem::path& srcRoot, bool byFolder,
                  const std::string& now) const;

  // By folder: the slug of the file's top-level sub-folder (a file directly in the folder,
  // or a folder name without letters or digits, has none). Otherwise: the space among
  // `spaces` that the top-level sub-folder names (its id or display name, compared as
  // slugs), else the space the resolver switches to from a cold start with confidence of at
  // least 0.75.
  static std::optional<std::string> spaceFor(const std::string& path,
                                             const std::filesystem::path& srcRoot, bool byFolder,
                                             const std::vector<SpaceSignals>& spaceSignals,
                                             const std::vector<SpaceListing>& spaces = {});

  static constexpr std::size_t fileLimit = 400;
  static constexpr std::size_t characterLimit = 4000;
  static constexpr std::size_t readLimit = std::size_t{1} << 20;  // bytes read of a file

 private:
  Workspace workspace_;
  std::shared_ptr<MemoryStore> store_;
  ModelProviderPtr provider_;
};

}  // namespace lumo
