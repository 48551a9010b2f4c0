#pragma once
#include <cstddef>

namespace lumo {

// The process's heap as the allocator holds it, and the way back to the system for what
// it freed. glibc keeps freed pages mapped (in each thread's arena) until asked: a pass
// that decoded a large workspace on a worker would otherwise stay resident long after.
struct Heap {
  // Bytes the allocator holds that nothing uses (free chunks in every arena).
  static std::size_t freeBytes();
  // Hands every whole free page of every arena back. Takes milliseconds on a large heap:
  // callers on the main thread run it on a worker.
  static void release();
};

}  // namespace lumo
