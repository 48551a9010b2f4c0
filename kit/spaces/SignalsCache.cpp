#include "kit/spaces/SignalsCache.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

SignalsCache::FileState stateOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  SignalsCache::FileState s;
  s.exists = true;
  s.device = static_cast<long long>(st.st_dev);
  s.inode = static_cast<long long>(st.st_ino);
  s.size = static_cast<long long>(st.st_size);
  s.mtimeNs = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
  s.ctimeNs = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
  return s;
}

}  // namespace

bool SignalsCache::settled(const FileState& s) const {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return std::max(s.mtimeNs, s.ctimeNs) + settleWindow_.count() < now;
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
  const bool changed = watchSawChange();
  if (changed || !snapshot_ || !allSettled_) check();
  return snapshot_;
}

bool SignalsCache::watchSawChange() {
  if (!inotify_ || !watching_) return true;
  // Only whether something happened matters, not what: drain the queue.
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
    if (n > 0) {
      changed = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: drained. Anything else: the descriptor cannot be trusted any more.
    if (n < 0 && errno != EAGAIN) {
      inotify_.reset();
      return true;
    }
    return changed;
  }
}

void SignalsCache::watch(const std::filesystem::path& folder, bool spacesFolder) {
  if (!inotify_ || !watching_) return;
  std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (!spacesFolder) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  // Watching by path follows no link: a folder swapped for a link is seen on the spaces
  // folder's events, and the store refuses links anyway.
  if (::inotify_add_watch(inotify_.get(), folder.c_str(), mask | IN_DONT_FOLLOW) < 0) {
    watching_ = false;
  }
}

void SignalsCache::check() {
  ++checks_;
  if (!inotify_) inotify_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // Watches go on before the files are looked at: a change after the look raises an
  // event, one before it is seen by the look itself.
  watching_ = static_cast<bool>(inotify_);
  watch(workspace_.spacesDir(), true);

  const SignalsStore store(workspace_);
  auto signals = std::make_shared<std::vector<SpaceSignals>>();
  std::map<std::string, Entry> seen;
  const auto ids = spaceIds();
  bool allSettled = listingTrusted_;
  for (const auto& id : ids) {
    if (!Workspace::isValidSpaceId(id)) continue;
    const auto folder = workspace_.spaceDir(id);
    watch(folder, false);
    if (!stateOf(folder / "SPACE.md").exists) continue;
    const FileState state = stateOf(folder / "signals.json");
    auto cached = entries_.find(id);
    Entry entry;
    if (cached != entries_.end() && cached->second.trusted && cached->second.state == state) {
      entry = std::move(cached->second);
    } else {
      entry.state = state;
      entry.trusted = settled(state);
      if (state.exists) {
        entry.signals = store.load(id);
        ++fileReads_;
      }
    }
    allSettled = allSettled && entry.trusted;
    if (entry.signals) signals->push_back(*entry.signals);
    seen.emplace(id, std::move(entry));
  }
  entries_ = std::move(seen);
  allSettled_ = allSettled;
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
