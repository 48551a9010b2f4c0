#include "kit/spaces/SignalsCache.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include "kit/base/FileStamp.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

SignalsCache::FileState stateOf(const std::filesystem::path& path) {
  const auto stamp = FileStamp::of(path);
  if (!stamp) return {};
  SignalsCache::FileState s;
  s.exists = true;
  s.device = static_cast<long long>(stamp->device);
  s.inode = static_cast<long long>(stamp->inode);
  s.size = static_cast<long long>(stamp->size);
  s.mtimeNs = stamp->modifiedNs;
  s.ctimeNs = stamp->changedNs;
  // Where times blur versions (whole seconds, a loose clock), the stamp never settles.
  s.blurs = stamp->blurs(path);
  return s;
}

}  // namespace

bool SignalsCache::settled(const FileState& s) const {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return !s.blurs && std::max(s.mtimeNs, s.ctimeNs) + settleWindow_.count() < now;
}

std::vector<std::string> SignalsCache::spaceIds() {
  const auto dir = workspace_.spacesDir();
  const FileState state = stateOf(dir);
  if (listingTrusted_ && state == listingState_) return candidates_;
  candidates_.clear();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) candidates_.push_back(it->path().filename().string());
  }
  std::sort(candidates_.begin(), candidates_.end());
  listingState_ = state;
  listingTrusted_ = !ec && settled(state);
  return candidates_;
}

std::vector<SpaceSignals> SignalsCache::all() { return *snapshot(); }

std::shared_ptr<const std::vector<SpaceSignals>> SignalsCache::snapshot() {
  std::lock_guard lock(mutex_);
  // Always drained, so events that a check itself covers do not cause another.
  const auto changes = watch_.take();
  if (changes.everything) {
    check();
  } else if (!changes.bySpace.empty() || !snapshot_) {
    recheck(changes);
  }
  return snapshot_;
}

std::optional<SignalsCache::Entry> SignalsCache::lookAt(const std::string& id, bool fileChanged) {
  const auto folder = workspace_.spaceDir(id);
  if (!stateOf(folder / "SPACE.md").exists) return std::nullopt;
  const FileState state = stateOf(folder / "signals.json");
  auto cached = entries_.find(id);
  if (!fileChanged && cached != entries_.end() && cached->second.trusted &&
      cached->second.state == state)
    return std::move(cached->second);
  Entry entry;
  entry.state = state;
  entry.trusted = settled(state);
  if (state.exists) {
    entry.signals = SignalsStore(workspace_).load(id);
    ++fileReads_;
  }
  return entry;
}

void SignalsCache::check() {
  ++checks_;
  std::map<std::string, Entry> seen;
  // The watch started again with this look: each folder is handed to it before its files
  // are looked at, so a change after the look raises an event.
  for (const auto& id : spaceIds()) {
    if (!Workspace::isValidSpaceId(id)) continue;
    watch_.watchSpace(id);
    if (auto entry = lookAt(id, false)) seen.emplace(id, std::move(*entry));
  }
  entries_ = std::move(seen);
  auto signals = std::make_shared<std::vector<SpaceSignals>>();
  for (const auto& [id, entry] : entries_)
    if (entry.signals) signals->push_back(*entry.signals);
  snapshot_ = std::move(signals);
}

void SignalsCache::recheck(const SpacesWatch::Changes& changes) {
  for (const auto& [id, files] : changes.bySpace) {
    if (!Workspace::isValidSpaceId(id)) continue;
    const bool folder = files.count("") > 0;
    if (folder) watch_.watchSpace(id);
    // Its other files (commitments, memory, pending rows) change no signal.
    if (!folder && !files.count("SPACE.md") && !files.count("signals.json")) continue;
    // A signals file the watch named is read again even with its stamp unchanged: an edit
    // in place within one tick of the clock keeps it.
    auto entry = lookAt(id, folder || files.count("signals.json") > 0);
    if (entry) {
      entries_[id] = std::move(*entry);
    } else {
      entries_.erase(id);
    }
  }
  auto signals = std::make_shared<std::vector<SpaceSignals>>();
  for (const auto& [id, entry] : entries_)
    if (entry.signals) signals->push_back(*entry.signals);
  snapshot_ = std::move(signals);
}

std::size_t SignalsCache::fileReads() const {
  std::lock_guard lock(mutex_);
  return fileReads_;
}

std::size_t SignalsCache::checks() const {
  std::lock_guard lock(mutex_);
  return checks_;
}

}  // namespace lumo
