#include "kit/base/Heap.hpp"

#include <malloc.h>

namespace lumo {

std::size_t Heap::freeBytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.fordblks;
}

void Heap::release() { ::malloc_trim(0); }

}  // namespace lumo
