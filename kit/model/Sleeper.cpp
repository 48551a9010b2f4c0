#include "kit/model/Sleeper.hpp"

namespace lumo {

void ThreadSleeper::sleep(std::chrono::duration<double> seconds) {
  if (stop_.stop_requested()) throw CancelledError();
  if (seconds.count() <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds);
  std::unique_lock lock(mutex_);
  // Returns early, with the predicate true, when a stop is requested.
  wake_.wait_until(lock, stop_, deadline, [] { return false; });
  if (stop_.stop_requested()) throw CancelledError();
}

}  // namespace lumo
