#pragma once
#include <cstddef>

namespace lumo {

// The process's heap as the allocator holds it, and the way back to the system for what
// it freed. glibc keeps freed pages mapped (in each thread's arena) until asked: a pass
// that decoded a large workspace on a worker would otherwise stay resident long after.
struct Heap {
  // Bytes the allocator holds that nothing uses (free chunks in every arena).
  static std::size_t freeBytes();
  // For when a burst of work is over: drops the files it left decoded (DecodedFilesCache),
  // then hands every whole free page of every arena back. Takes milliseconds on a large
  // heap: callers on the main thread run it on a worker.
  static void release();
  // Fixes the allocator's thresholds, once, before threads start. By default glibc raises
  // them after each large block it frees (up to 64 MB): a worker's arena then keeps that
  // much free space at its top, which neither its own frees nor `release` hand back
  // (a trim reaches the top of the main arena only).
  static void boundRetention();
  // The free space an arena's top keeps, and the size from which a block is mapped on its
  // own (and unmapped when freed), once bounded.
  static constexpr std::size_t kTopKept = std::size_t{4} << 20;
  static constexpr std::size_t kMappedFrom = std::size_t{4} << 20;
};

}  // namespace lumo
