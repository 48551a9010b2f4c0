#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace lumo::test {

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

}  // namespace lumo::test
