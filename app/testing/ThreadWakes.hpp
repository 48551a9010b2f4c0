#pragma once
// How often a process's threads woke, read from /proc: every wake of a sleeping thread is a
// context switch (voluntary or not) in its task's status.
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "kit/base/Files.hpp"

namespace lumo::test {

// Context switches of each thread of `pid`, by thread id. `voluntaryOnly` leaves out the
// switches a busy machine forces on a running thread: the rest are its wakes from a wait.
inline std::map<std::string, long long> switchesByThread(pid_t pid, bool voluntaryOnly = false) {
  std::map<std::string, long long> out;
  std::error_code ec;
  const std::filesystem::path tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
    const auto status = readFile(it->path() / "status");
    if (!status) continue;
    long long n = 0;
    for (const std::string key : {"\nvoluntary_ctxt_switches:", "\nnonvoluntary_ctxt_switches:"}) {
      if (voluntaryOnly && key[1] == 'n') continue;
      const auto at = status->find(key);
      if (at != std::string::npos) n += std::atoll(status->c_str() + at + key.size());
    }
    out[it->path().filename().string()] = n;
  }
  return out;
}

// Wakes of each thread between two readings: a thread that ended in between is not
// counted, one that began counts whole. Threads that did not wake are left out.
inline std::map<std::string, long long> wakesByThread(
    const std::map<std::string, long long>& before, const std::map<std::string, long long>& after) {
  std::map<std::string, long long> out;
  for (const auto& [tid, n] : after) {
    const auto was = before.find(tid);
    const long long woke = n - (was == before.end() ? 0 : was->second);
    if (woke != 0) out[tid] = woke;
  }
  return out;
}

inline long long wakesBetween(const std::map<std::string, long long>& before,
                              const std::map<std::string, long long>& after) {
  long long total = 0;
  for (const auto& [tid, n] : wakesByThread(before, after)) total += n;
  return total;
}

}  // namespace lumo::test
