// Linked into the test programs that launch delegates in-process: a program still running
// LUMO_TEST_STACKS_AFTER seconds after it started (the test session sets it just under
// ctest's bound) prints the stack of every one of its threads, through gdb, before ctest
// ends it. A hang seen once in a whole suite can then be read afterwards, not only timed.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace lumo::test {
namespace {

void printStacks(int seconds) {
  std::fprintf(stderr, "\n*** still running after %d s; the stack of every thread follows\n",
               seconds);
  std::fflush(stderr);
  const std::string pid = std::to_string(::getpid());
  // gdb has a bound of its own: a dump that cannot be taken must not outlast ctest's bound.
  const char* const argv[] = {"timeout",
                              "20",
                              "gdb",
                              "-p",
                              pid.c_str(),
                              "-batch",
                              "-nx",
                              "-ex",
                              "set pagination off",
                              "-ex",
                              "thread apply all bt 40",
                              nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // To standard error: a hang inside a test may hold standard output captured.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t child = -1;
  const int failed =
      posix_spawnp(&child, "timeout", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    std::fprintf(stderr, "*** no stacks: could not start gdb\n");
    return;
  }
  ::waitpid(child, nullptr, 0);
  std::fprintf(stderr, "*** end of the stacks\n");
}

[[maybe_unused]] const bool armed = [] {
  const char* after = std::getenv("LUMO_TEST_STACKS_AFTER");
  const int seconds = after ? std::atoi(after) : 0;
  if (seconds <= 0) return false;
  // Under Yama only a process's ancestors may trace it, and gdb is its child.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  // Touches nothing that exit tears down: a program that ends in time ends it with it.
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    printStacks(seconds);
  }).detach();
  return true;
}();

}  // namespace
}  // namespace lumo::test
