#include "kit/spaces/SignalsCache.hpp"

#include <sys/stat.h>
#include <algorithm>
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

std::vector<SpaceSignals> SignalsCache::all() {
  std::lock_guard lock(mutex_);
  const SignalsStore store(workspace_);
  std::vector<SpaceSignals> signals;
  std::map<std::string, Entry> seen;
  for (const auto& id : spaceIds()) {
    if (!Workspace::isValidSpaceId(id)) continue;
    const auto folder = workspace_.spaceDir(id);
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
    if (entry.signals) signals.push_back(*entry.signals);
    seen.emplace(id, std::move(entry));
  }
  entries_ = std::move(seen);
  return signals;
}

std::size_t SignalsCache::fileReads() const {
  std::lock_guard lock(mutex_);
  return fileReads_;
}

}  // namespace lumo
