#include "kit/memory/SpacesWatch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace lumo {

namespace {

// The spaces folder: a space folder coming or going. A rename of one is reported as
// everything (its watch would follow it under a name it no longer has).
constexpr std::uint32_t kSpacesMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// A space folder: any file in it written in place, replaced, touched or removed. A link is
// never followed: the stores refuse a linked space folder, and a watch through it would
// report another folder's changes.
constexpr std::uint32_t kSpaceMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

}  // namespace

SpacesWatch::SpacesWatch(std::filesystem::path spacesDir) : spacesDir_(std::move(spacesDir)) {}

void SpacesWatch::restart() {
  spaceOf_.clear();
  unwatched_.clear();
  fd_ = UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  spacesWatch_ = fd_ ? ::inotify_add_watch(fd_.get(), spacesDir_.c_str(), kSpacesMask) : -1;
  // Without a watch on the spaces folder (none yet, or no inotify) every look is whole.
  reliable_ = spacesWatch_ >= 0;
  if (!reliable_) fd_.reset();
}

SpacesWatch::Changes SpacesWatch::take() {
  Changes changes;
  if (reliable_ && drain(changes)) {
    changes.everything = false;
    for (const auto& name : unwatched_) changes.bySpace[name].insert("");
    return changes;
  }
  restart();
  return {};
}

bool SpacesWatch::drain(Changes& out) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN;  // drained; anything else and the descriptor is done
    if (n == 0) return false;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* text = buffer + at + sizeof event;
      const std::string name(text, ::strnlen(text, event.len));
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) return false;
      if (event.wd == spacesWatch_) {
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) return false;
        if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO)) return false;
        if (!name.empty()) {
          out.bySpace[name].insert("");
          unwatched_.erase(name);
        }
        continue;
      }
      const auto space = spaceOf_.find(event.wd);
      if (space == spaceOf_.end()) continue;  // a watch already let go
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        out.bySpace[space->second].insert("");
        if (event.mask & IN_IGNORED) spaceOf_.erase(space);
        continue;
      }
      out.bySpace[space->second].insert(name);
    }
  }
}

void SpacesWatch::watchSpace(const std::string& id) {
  if (!reliable_) return;
  const int wd = ::inotify_add_watch(fd_.get(), (spacesDir_ / id).c_str(), kSpaceMask);
  if (wd >= 0) {
    spaceOf_[wd] = id;
    unwatched_.erase(id);
  } else if (errno == ENOTDIR) {
    unwatched_.insert(id);
  } else if (errno != ENOENT) {
    // The watch limit, or memory: this folder's changes would go unseen.
    reliable_ = false;
  }
  // Gone (ENOENT): its removal was, or will be, seen on the spaces folder.
}

}  // namespace lumo
