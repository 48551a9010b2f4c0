#include "kit/shell/StatusMenuModel.hpp"

#include "kit/memory/PendingStore.hpp"
#include "kit/memory/SpacesWatch.hpp"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumo {

StatusGlyph StatusMenuModel::glyph(const StatusState& s) {
  if (s.blinded) {
    return {"eye.slash", "Lumo blinded", "", "Lumo is blinded — Resume watching in its menu"};
  }
  if (s.waitingForKeyring) {
    return {"eye.slash", "Lumo waiting for the keyring", "!",
            std::string("Lumo is ") + keyringWait};
  }
  if (s.eyeError) {
    return {"eye.slash", "Lumo hit an error", "!", "Something didn't complete — open the menu"};
  }
  if (s.slowModel) {
    // A model that thinks for minutes reads as slow on the mark itself, not only in the menu.
    return {"eye", "Lumo waiting for a slow model", "…", *s.slowModel};
  }
  if (s.distillInFlight >= 1) {
    return {"eye.trianglebadge.exclamationmark", "Lumo reading your day", "", "Reading your day…"};
  }
  if (s.draftInFlight >= 1) {
    return {"eye", "Lumo drafting a reply", "…", "Writing your reply…"};
  }
  const std::string tooltip =
      s.readyCount < 1 ? "Lumo is watching" : std::to_string(s.readyCount) + " ready for you";
  return {"eye", "Lumo watching", "", tooltip};
}

std::string StatusMenuModel::statusLine(const StatusState& s, bool trusted, bool featureProvider,
                                        const std::optional<std::string>& callLabel) {
  if (callLabel) return "Lumo · " + *callLabel;
  if (s.blinded) return "Lumo · blinded";
  if (s.waitingForKeyring) return std::string("Lumo · ") + keyringWait;
  if (s.slowModel) return "Lumo · " + *s.slowModel;
  if (!trusted) return "Lumo · deaf — turn on Accessibility below";
  if (!featureProvider) return "Lumo · brain offline — set the API key in Settings";
  if (s.readyCount == 0) return "Lumo · all clear";
  return "Lumo · " + std::to_string(s.readyCount) + " ready for you";
}

std::string StatusMenuModel::spaceLine(
    bool blinded, const SwitchDecision& prior,
    const std::function<std::string(const std::string&)>& display) {
  if (blinded) return "Lumo · blinded";
  std::optional<std::string> id;
  if (const auto* stay = prior.as<SwitchDecision::Stay>()) id = stay->spaceID;
  if (const auto* to = prior.as<SwitchDecision::SwitchTo>()) id = to->spaceID;
  if (!id) return "Lumo · no space";
  return "Lumo · " + (display ? display(*id) : *id);
}

std::string StatusMenuModel::showDayTitle(int readyCount) {
  return readyCount == 0 ? "Show my day" : "Show my day (" + std::to_string(readyCount) + ")";
}

std::string StatusMenuModel::blindItemTitle(bool blinded) {
  return blinded ? "Resume watching" : "Blind Lumo";
}

OptionalItem StatusMenuModel::recallItem(const std::optional<std::string>& menuTitle,
                                         bool blinded) {
  if (!menuTitle) return {true, {}};
  return {blinded, *menuTitle};
}

OptionalItem StatusMenuModel::updateItem(const std::optional<std::string>& availableVersion) {
  if (!availableVersion) return {true, "Update available → get it"};
  return {false, "Update available (" + *availableVersion + ") → get it"};
}

std::string StatusMenuModel::apiKeyMenuTitle(bool preview, const std::function<bool()>& hasKey) {
  if (!preview && hasKey && hasKey()) return "Set Anthropic API key… (configured)";
  return "Set Anthropic API key…";
}

namespace {

// Each space's staged count as its pending file was when decoded, by the file's stamp: the
// count is asked at every perception tick (each minute at rest) on the GUI thread. The
// spaces are watched: while none changed a count costs one read of the watch, whatever the
// workspace holds, and a change stats (and, when its stamp moved, decodes) the pending
// file of the space it names. Pending files are replaced whole (a rename), so a change
// moves the inode or the time. Kept for one workspace, the last one asked about.
struct StagedCache {
  struct Entry {
    std::string stamp;
    int count = 0;
  };
  std::mutex mutex;
  std::unique_ptr<SpacesWatch> watch;
  std::map<std::string, Entry> bySpace;  // the spaces with a header
  int decodes = 0;
  int looks = 0;
};

StagedCache& stagedCache() {
  static StagedCache cache;
  return cache;
}

std::string stampOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// The spaces a look must see again: every valid one on a whole look, else those whose
// folder, header or pending file changed.
std::vector<std::string> spacesToLookAt(const Workspace& workspace,
                                        const SpacesWatch::Changes& changes) {
  std::vector<std::string> ids;
  if (changes.everything) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(workspace.spacesDir(), ec))
      ids.push_back(entry.path().filename().string());
  } else {
    for (const auto& [id, files] : changes.bySpace)
      if (files.count("") || files.count("SPACE.md") || files.count("pending.json"))
        ids.push_back(id);
  }
  std::erase_if(ids, [](const std::string& id) { return !Workspace::isValidSpaceId(id); });
  return ids;
}

}  // namespace

int StatusMenuModel::stagedCount(const Workspace& workspace) {
  // The spaces listSpaces() would give, without reading their headers and memory files:
  // this runs at every opening of the menu and every perception tick.
  const PendingStore pending(workspace, nullptr);
  StagedCache& cache = stagedCache();
  const std::lock_guard lock(cache.mutex);
  if (!cache.watch || cache.watch->spacesDir() != workspace.spacesDir()) {
    cache.watch = std::make_unique<SpacesWatch>(workspace.spacesDir());
    cache.bySpace.clear();
  }
  const auto changes = cache.watch->take();
  std::map<std::string, StagedCache::Entry> was = std::move(cache.bySpace);
  std::map<std::string, StagedCache::Entry> now;
  if (!changes.everything) now = was;
  for (const auto& id : spacesToLookAt(workspace, changes)) {
    if (changes.everything || changes.bySpace.at(id).count("")) cache.watch->watchSpace(id);
    ++cache.looks;
    now.erase(id);
    const auto dir = workspace.spaceDir(id);
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) continue;
    if (!std::filesystem::exists(dir / "SPACE.md", ec)) continue;
    std::string stamp = stampOf(dir / "pending.json");
    auto& kept = now[id];
    if (const auto before = was.find(id);
        !stamp.empty() && before != was.end() && before->second.stamp == stamp) {
      kept = before->second;
    } else {
      kept.count = stamp.empty() ? 0 : int(pending.list(id).size());
      kept.stamp = std::move(stamp);
      if (!kept.stamp.empty()) ++cache.decodes;
    }
  }
  cache.bySpace = std::move(now);
  int count = 0;
  for (const auto& entry : cache.bySpace) count += entry.second.count;
  return count;
}

int StatusMenuModel::stagedLooks() {
  const std::lock_guard lock(stagedCache().mutex);
  return stagedCache().looks;
}

int StatusMenuModel::stagedDecodes() {
  const std::lock_guard lock(stagedCache().mutex);
  return stagedCache().decodes;
}

}  // namespace lumo
