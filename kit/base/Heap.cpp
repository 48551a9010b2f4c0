#include "kit/base/Heap.hpp"

#include <malloc.h>

#include "kit/base/DecodedFiles.hpp"

namespace lumo {

std::size_t Heap::freeBytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.fordblks;
}

void Heap::release() {
  DecodedFilesCache::dropEverywhere();
  ::malloc_trim(0);
}

void Heap::boundRetention() {
  // Setting either threshold stops glibc from moving both.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTopKept));
}

}  // namespace lumo
