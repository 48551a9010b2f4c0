#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>

typedef struct _AtspiAccessible AtspiAccessible;

namespace lumo {

// The process behind each application's bus name, remembered so that finding an element's
// process costs no round trip after the first. Unique bus names are never reused, so an
// entry never goes stale; the table grows as applications come and go, and is bounded by
// the bytes it holds: it starts over when full.
class BusProcesses {
 public:
  static constexpr std::size_t kCapacityBytes = std::size_t{64} << 10;
  explicit BusProcesses(std::size_t capacity = kCapacityBytes) : capacity_(capacity) {}

  std::optional<int> find(const std::string& bus) const;
  void remember(const std::string& bus, int pid);
  std::size_t bytes() const { return bytes_; }

  // The process of the application `accessible` belongs to, asked of the bus only when its
  // name is not known yet; nullopt when the bus cannot tell (the application left).
  // Accessibility worker thread only.
  std::optional<int> processOf(AtspiAccessible* accessible);

  // The table the callers on this thread share (the accessibility worker's readers and
  // desktop reads).
  static BusProcesses& ofThisThread();

 private:
  std::map<std::string, int> pids_;
  std::size_t bytes_ = 0;
  std::size_t capacity_;
};

}  // namespace lumo
