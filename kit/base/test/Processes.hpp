#pragma once
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace lumo::test {

// Built under AddressSanitizer: its own allocator and shadow memory stand in for glibc's.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAsan = true;
#else
inline constexpr bool kUnderAsan = false;
#endif
#else
inline constexpr bool kUnderAsan = false;
#endif

// Forked children running `body(i)` (i = 0..count-1) alongside the test, for work that must
// hold up against other processes. Each child leaves with the body's verdict: 0 when it
// returned true, 1 when false, 2 when it threw. A child never returns into the test
// framework, so a failure there cannot run the rest of the suite a second time.
class Children {
 public:
  Children(int count, const std::function<bool(int)>& body) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        int code = 2;
        try {
          code = body(i) ? 0 : 1;
        } catch (...) {
        }
        ::_exit(code);
      }
      pids_.push_back(pid);  // -1 when the fork failed: reported as a child that failed
    }
  }
  // Children not waited for (the test returned early) are killed, so none outlives it.
  ~Children() {
    if (waited_) return;
    for (const pid_t pid : pids_) {
      if (pid > 0) ::kill(pid, SIGKILL);
    }
    exitCodes();
  }
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  // Waits for every child; their exit codes in order, -1 for one that was never started
  // or ended by a signal.
  const std::vector<int>& exitCodes() {
    if (!waited_) {
      for (const pid_t pid : pids_) codes_.push_back(waitFor(pid));
      waited_ = true;
    }
    return codes_;
  }

  // Waits for every child; true when each of them exited 0.
  bool succeeded() {
    const auto& codes = exitCodes();
    return std::all_of(codes.begin(), codes.end(), [](int code) { return code == 0; });
  }

 private:
  static int waitFor(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<pid_t> pids_;
  std::vector<int> codes_;
  bool waited_ = false;
};

// Runs `body(i)` in `count` forked children at once; true when it held in every one.
inline bool holdsInChildren(int count, const std::function<bool(int)>& body) {
  return Children(count, body).succeeded();
}

// The user a child becomes when the tests run as root (CI does), so permission bits bite
// as they do for the operator: "nobody", else uid/gid 65534.
inline uid_t unprivilegedUid() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}
inline gid_t unprivilegedGid() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_gid : 65534;
}

// Hands `path` and everything under it to the unprivileged user (nothing to do when the
// tests are not root), so a dropped child can reach the files its test made.
inline void handToUnprivileged(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  ::lchown(path.c_str(), unprivilegedUid(), unprivilegedGid());
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
    ::lchown(entry.path().c_str(), unprivilegedUid(), unprivilegedGid());
  }
}

// Runs `body` in one forked child that, when this process is root, first drops for good to
// the unprivileged user; true when the body returned true there. A child that cannot drop
// fails rather than run with privileges the test means to take away.
inline bool holdsUnprivileged(const std::function<bool()>& body) {
  return holdsInChildren(1, [&](int) {
    if (::geteuid() == 0) {
      const gid_t gid = unprivilegedGid();
      const uid_t uid = unprivilegedUid();
      if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
          ::setresuid(uid, uid, uid) != 0) {
        return false;
      }
    }
    return body();
  });
}

// The virtual memory this process maps now.
inline rlim_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Runs `body` in one forked child whose address space may grow by `room` bytes only; true
// when it returned true there (an exception, bad_alloc included, counts as false).
inline bool holdsWithinMemory(rlim_t room, const std::function<bool()>& body) {
  // The sanitizer's shadow memory and an address-space limit do not mix: there the body
  // runs unbounded, and only the plain build holds it to the room.
  if (kUnderAsan) return holdsInChildren(1, [&](int) { return body(); });
  return holdsInChildren(1, [&](int) {
    const rlim_t limit = addressSpaceInUse() + room;
    const rlimit space{limit, limit};
    ::setrlimit(RLIMIT_AS, &space);
    return body();
  });
}

// Another program running beside the test (its output discarded), stopped with SIGTERM and
// reaped when the test is done with it.
class ChildProgram {
 public:
  explicit ChildProgram(std::vector<std::string> argv) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~ChildProgram() { stop(); }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Runs `write` in a forked child `rounds` times and kills it (SIGKILL) after a spell that
// moves with the round, so a writer is cut at many points of its work. False when a fork
// failed.
inline bool killWriterRepeatedly(int rounds, const std::function<void()>& write, int baseMicros,
                                 int stepMicros) {
  for (int round = 0; round < rounds; ++round) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      try {
        write();
      } catch (...) {
      }
      ::_exit(1);
    }
    ::usleep(static_cast<useconds_t>(baseMicros + round % 7 * stepMicros));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return true;
}

// Runs `work` in a forked child and kills it (SIGKILL) the moment `touched()` turns true in
// this process (polled without pause: a file the child starts to rewrite) or when `deadline`
// has passed, whichever comes first; a child that finishes before either is reaped. True
// when the child was killed rather than finished; false also when the fork failed.
inline bool killWhenTouched(const std::function<void()>& work, const std::function<bool()>& touched,
                            std::chrono::microseconds deadline) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    try {
      work();
    } catch (...) {
    }
    ::_exit(0);
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    if (touched() || std::chrono::steady_clock::now() - start >= deadline) break;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return true;
}

}  // namespace lumo::test
