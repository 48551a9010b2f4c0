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
  // Caps the arenas worker threads may create, so freed memory is not scattered over one
  // arena per thread that ever allocated. Call before threads start.
  static void capArenas(int arenas);
};

}  // namespace lumo
