#pragma once
#include <filesystem>
#include <type_traits>
#include <utility>
#include "kit/base/Files.hpp"

namespace lumo {

// Serialises read-modify-write cycles on one file across threads and processes with an
// exclusive flock on "<file>.lock" beside it. The lock file is created 0644, never
// written and never deleted. Each acquisition opens its own descriptor, so two holders
// in one process exclude each other like two processes do. When the lock file cannot be
// opened or locked the holder runs unlocked: a lock problem never blocks a write.
//
// Never take the same file's lock twice on one thread: the inner call waits forever.
class FileLock {
 public:
  // "<dir>/<name>.lock" for "<dir>/<name>".
  static std::filesystem::path lockPath(const std::filesystem::path& guarded);

  // Holds the lock for its lifetime (RAII). Blocks until granted; EINTR is retried.
  class Guard {
   public:
    explicit Guard(const std::filesystem::path& guarded);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) noexcept = default;

    // False when the body runs unlocked (lock file unopenable or flock refused).
    bool locked() const { return locked_; }

   private:
    UniqueFd fd_;
    bool locked_ = false;
  };

  // Runs `body` under the lock of `guarded` and returns its value; a body's exception
  // reaches the caller after the lock is released.
  template <class Body>
  static auto withLock(const std::filesystem::path& guarded, Body&& body)
      -> std::invoke_result_t<Body> {
    Guard guard(guarded);
    return std::forward<Body>(body)();
  }
};

}  // namespace lumo
