#include "app/platform/inotify/InotifyFileWatcher.hpp"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "kit/base/Log.hpp"

namespace lumo {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_DONT_FOLLOW | IN_ONLYDIR;

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

}  // namespace

struct InotifyFileWatcher::Impl {
  std::vector<fs::path> roots;
  std::chrono::milliseconds latency;
  Handler handler;
  std::unique_ptr<Fd> inotify, wake;
  std::thread thread;
  mutable std::mutex mutex;  // guards watches
  std::map<int, fs::path> watches;
  bool loggedLimit = false;

  // Watches `dir` and every folder below it; with `report`, every entry found counts as
  // changed (it may have been written before the watch existed). Links are listed but
  // never entered.
  void addTree(const fs::path& dir, std::vector<std::string>* report) {
    if (!addOne(dir)) return;
    DIR* stream = ::opendir(dir.c_str());
    if (!stream) return;
    std::vector<fs::path> folders;
    while (const dirent* entry = ::readdir(stream)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      auto path = dir / name;
      if (report) report->push_back(path.string());
      bool isDir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {  // file systems without types in their listings
        struct stat st {};
        isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (isDir) folders.push_back(std::move(path));
    }
    ::closedir(stream);
    for (const auto& folder : folders) addTree(folder, report);
  }

  bool addOne(const fs::path& dir) {
    const int wd = inotify_add_watch(inotify->fd, dir.c_str(), kMask);
    if (wd < 0) {
      if (errno == ENOSPC && !loggedLimit) {
        loggedLimit = true;
        log("perception",
            "folder watch limit reached; changes in the folders left unwatched are seen on the "
            "next periodic sync only");
      }
      return false;
    }
    std::lock_guard lock(mutex);
    watches[wd] = dir;
    return true;
  }

  // Reads what is there; true when the kernel dropped events.
  bool drain(std::vector<std::string>& batch) {
    alignas(inotify_event) char buffer[64 * 1024];
    bool overflow = false;
    for (;;) {
      const ssize_t n = ::read(inotify->fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          overflow = true;
          continue;
        }
        fs::path dir;
        {
          std::lock_guard lock(mutex);
          const auto it = watches.find(event->wd);
          if (it == watches.end()) continue;
          dir = it->second;
          if (event->mask & IN_IGNORED) {
            watches.erase(it);
            continue;
          }
        }
        const auto path = event->len > 0 ? dir / event->name : dir;
        batch.push_back(path.string());
        if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
          addTree(path, &batch);
        }
      }
    }
    return overflow;
  }

  void run() {
    std::vector<std::string> batch;
    bool pending = false, overflow = false;
    auto due = std::chrono::steady_clock::now();
    for (;;) {
      int timeout = -1;
      if (pending) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<long long>(left.count(), 0));
      }
      pollfd fds[2] = {{inotify->fd, POLLIN, 0}, {wake->fd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (ready > 0 && (fds[0].revents & POLLIN)) {
        if (!pending) due = std::chrono::steady_clock::now() + latency;
        pending = true;
        overflow = drain(batch) || overflow;
      }
      if (pending && std::chrono::steady_clock::now() >= due) {
        if (overflow) batch.clear();  // one empty batch: changes were lost
        handler(batch);
        batch.clear();
        pending = overflow = false;
      }
    }
  }
};

InotifyFileWatcher::InotifyFileWatcher(std::vector<fs::path> roots,
                                       std::chrono::milliseconds latency)
    : impl_(std::make_unique<Impl>()) {
  impl_->roots = std::move(roots);
  impl_->latency = latency;
}

InotifyFileWatcher::~InotifyFileWatcher() { stop(); }

void InotifyFileWatcher::start(Handler onChange) {
  if (impl_->thread.joinable()) return;
  impl_->handler = std::move(onChange);
  impl_->inotify = std::make_unique<Fd>(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  impl_->wake = std::make_unique<Fd>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (impl_->inotify->fd < 0 || impl_->wake->fd < 0) {
    log("perception", std::string("folder watch unavailable: ") + std::strerror(errno));
    return;
  }
  for (const auto& root : impl_->roots) impl_->addTree(root, nullptr);
  if (watchCount() == 0) log("perception", "folder watch: nothing to watch");
  impl_->thread = std::thread([impl = impl_.get()] {
    ::pthread_setname_np(::pthread_self(), "lumo-inotify");  // told apart in wake counts
    impl->run();
  });
}

void InotifyFileWatcher::stop() {
  if (impl_->thread.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(impl_->wake->fd, &one, sizeof one);
    impl_->thread.join();
  }
  impl_->handler = nullptr;
  impl_->inotify.reset();
  impl_->wake.reset();
  std::lock_guard lock(impl_->mutex);
  impl_->watches.clear();
}

std::size_t InotifyFileWatcher::watchCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->watches.size();
}

}  // namespace lumo
