#include "kit/extraction/SyncEngine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/extraction/FactProposer.hpp"
#include "kit/extraction/NoteText.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/perception/PerceptionPolicy.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/spaces/SpaceResolver.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// The top-level sub-folder of a file inside the folder, if it lies in one.
std::optional<std::string> topFolder(const std::string& path, const fs::path& srcRoot) {
  const std::string file = SyncStateStore::standardize(path);
  const std::string root = SyncStateStore::standardize(srcRoot);
  if (!SyncStateStore::isInside(file, root)) return std::nullopt;
  const auto pieces =
      text::split(std::string_view(file).substr(root == "/" ? 1 : root.size() + 1), "/", true);
  if (pieces.size() < 2) return std::nullopt;
  return pieces.front();
}

// At most `limit` bytes of a regular file; nullopt for anything else (a FIFO named x.md
// would block a plain open forever).
std::optional<std::string> readBytes(const std::string& path, std::size_t limit) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  UniqueFd owner(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The text of at most `limit` bytes of a regular file (NoteText); nullopt when it cannot
// be read or is not text.
std::optional<std::string> readStart(const std::string& path, std::size_t limit) {
  const auto bytes = readBytes(path, limit);
  if (!bytes) return std::nullopt;
  return NoteText::decode(*bytes, bytes->size() == limit);
}

bool startsAsUtf16(const std::string& path) {
  const auto mark = readBytes(path, 2);
  return mark && (*mark == "\xFF\xFE" || *mark == "\xFE\xFF");
}

}  // namespace

int SyncReport::totalStaged() const {
  int total = 0;
  for (const auto& r : proposed) total += r.staged;
  return total;
}

SyncEngine::SyncEngine(Workspace workspace, std::shared_ptr<MemoryStore> store,
                       ModelProviderPtr provider)
    : workspace_(std::move(workspace)), store_(std::move(store)), provider_(std::move(provider)) {}

std::optional<std::string> SyncEngine::spaceFor(const std::string& path, const fs::path& srcRoot,
                                                bool byFolder,
                                                const std::vector<SpaceSignals>& signals,
                                                const std::vector<SpaceListing>& spaces) {
  const auto folder = topFolder(path, srcRoot);
  const std::string folderID = folder ? Workspace::slug(*folder) : std::string();
  if (byFolder) {
    if (folderID.empty()) return std::nullopt;
    return folderID;
  }
  // A sub-folder named after a space files its notes there: the person who made "Acme/"
  // beside the space Acme meant it, and a name in a path is too weak a signal alone.
  if (!folderID.empty()) {
    for (const auto& space : spaces)
      if (folderID == space.id || folderID == Workspace::slug(space.display)) return space.id;
  }
  SignalFrame frame{"file.sync", "", std::nullopt, std::nullopt, path, std::nullopt};
  const auto decision =
      SpaceResolver::resolve(frame, signals, SwitchDecision::coldStart(),
                             PerceptionPolicy::defaultPolicy(), ResolverConfig::defaultConfig());
  const auto* to = decision.as<SwitchDecision::SwitchTo>();
  if (!to || to->confidence < 0.75) return std::nullopt;
  return to->spaceID;
}

SyncReport SyncEngine::sync(const fs::path& srcRoot, bool byFolder, const std::string& now) const {
  const SyncStateStore states(workspace_);
  const SyncState prior = states.load(srcRoot);
  std::size_t unnamed = 0;
  const auto diff = SyncPlanner::plan(states.snapshot(srcRoot, fileLimit, &unnamed), prior, now);
  const auto signals = SignalsStore(workspace_).all();
  const auto spaces = byFolder ? std::vector<SpaceListing>{} : workspace_.listSpaces();
  const FactProposer proposer(workspace_, store_, provider_);

  auto next = diff.next;
  // Said when the number changes, not at every sync: the person can rename the files, and
  // a line repeated every few minutes says nothing new.
  if (unnamed > 0) next.unnamedFiles = static_cast<int>(unnamed);
  if (unnamed > 0 && prior.unnamedFiles != next.unnamedFiles) {
    log("spaces", "a folder sync leaves out " + std::to_string(unnamed) +
                      " file(s) whose name is not valid UTF-8: rename them to have them read");
  }
  // What a forget of the space or the day must find: the file's space and when it was read.
  const auto markRead = [&](const std::string& path, const std::optional<std::string>& space) {
    const auto key = SyncStateStore::keyFor(path);
    if (!key) return;
    const auto it = next.files.find(*key);
    if (it == next.files.end()) return;
    it->second.spaceID = space;
    it->second.syncedAt = now;
  };

  // A state saved by a sync that skipped UTF-16 notes counts them as read: they are read
  // once now, and never again until they change.
  auto changed = diff.changed;
  if (!prior.readsUtf16.value_or(false)) {
    for (const auto& path : diff.unchanged) {
      if (startsAsUtf16(path)) changed.push_back(path);
    }
    std::sort(changed.begin(), changed.end());
  }
  next.readsUtf16 = true;

  SyncReport report;
  report.changed = static_cast<int>(changed.size());
  int unreadable = 0;
  for (const auto& path : changed) {
    const auto space = spaceFor(path, srcRoot, byFolder, signals, spaces);
    if (!space) {
      report.proposed.push_back({path, std::nullopt, 0});
      continue;
    }
    markRead(path, space);
    const auto bytes = readStart(path, readLimit);
    if (!bytes) {
      ++unreadable;  // kept in the state: said again only when the file changes
      continue;
    }
    if (byFolder) {
      // The fact proposer stages only into a space that exists: a sub-folder becomes one.
      const std::string display = *topFolder(path, srcRoot);
      try {
        workspace_.ensureSpace(*space, display, "project", CloudPolicy::redacted);
        SignalsStore(workspace_).seedIfAbsent(*space, display);
      } catch (const std::exception& e) {
        // The id is the sub-folder's name: a path the log does not keep.
        log("spaces", std::string("could not create a space for synced files: ") + e.what());
      }
    }
    const auto result = proposer.propose(text::prefix(*bytes, characterLimit), *space,
                                         fs::path(path).filename().string(), now);
    report.proposed.push_back({path, space, static_cast<int>(result.staged.size())});
  }
  if (unreadable > 0) {
    log("spaces", "a folder sync could not read " + std::to_string(unreadable) +
                      " changed file(s) as text (UTF-8 or UTF-16)");
  }
  states.save(next, srcRoot);
  return report;
}

}  // namespace lumo
