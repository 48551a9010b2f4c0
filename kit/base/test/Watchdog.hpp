#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace lumo::test {

// Runs `check` in a forked child that an alarm ends after a generous while; true when the
// child finished and `check` held. For operations whose fault would be to block forever
// (a FIFO read, an endless device): the hang becomes a failed check, not a stuck run.
inline bool finishesInAChild(const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::alarm(30);
    int code = 2;
    try {
      code = check() ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace lumo::test
