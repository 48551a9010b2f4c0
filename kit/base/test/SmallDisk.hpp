#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace lumo::test {

// A small file system that really fills up: a tmpfs of `bytes` mounted at `at` in a mount
// namespace of the calling process alone, so it vanishes with that process and nothing
// else sees it. Root mounts it directly; anyone else through a user namespace where they
// are root. False (with the reason in `why`) where neither is allowed here.
inline bool mountSmallDisk(const std::filesystem::path& at, std::size_t bytes, std::string& why) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      why = std::string("no mount namespace (not root, and no user namespaces): ") +
            std::strerror(errno);
      return false;
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Private from here on: the mount below never reaches the rest of the system.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("cannot make the mounts private: ") + std::strerror(errno);
    return false;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Runs `body` in a forked child with a small disk mounted at `at` (see mountSmallDisk).
// `body` returns what went wrong, one line each; empty when all held. The result: nullopt
// when no small disk could be mounted here (`why` says why), else the child's report.
inline std::optional<std::string> onSmallDisk(const std::filesystem::path& at, std::size_t bytes,
                                              const std::function<std::string()>& body,
                                              std::string& why) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    why = "no pipe";
    return std::nullopt;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string report;
    int code = 0;
    if (!mountSmallDisk(at, bytes, report)) {
      code = 77;
    } else {
      try {
        report = body();
      } catch (const std::exception& e) {
        report = std::string("threw: ") + e.what();
      }
      code = report.empty() ? 0 : 1;
    }
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t n = ::write(pipeFds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(code);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
    why = "no child";
    return std::nullopt;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    why = text;
    return std::nullopt;
  }
  if (!WIFEXITED(status))
    return "the child died (signal " + std::to_string(WTERMSIG(status)) + ")\n" + text;
  return text;
}

}  // namespace lumo::test
