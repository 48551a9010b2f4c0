#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo {

// Indices into one space's records, in the order pushed: two bytes each while every index
// fits 16 bits (any real space), four bytes each once one does not. A keeper holds such a
// list for every space at rest, so its width is half its memory.
class RecordIndices {
 public:
  void push_back(std::uint32_t index) {
    if (wide_.empty() && index <= UINT16_MAX) {
      narrow_.push_back(static_cast<std::uint16_t>(index));
      return;
    }
    if (wide_.empty()) {
      // The first index past 16 bits widens the whole list, never truncates it.
      wide_.assign(narrow_.begin(), narrow_.end());
      narrow_ = {};
    }
    wide_.push_back(index);
  }
  std::uint32_t operator[](std::size_t at) const { return wide_.empty() ? narrow_[at] : wide_[at]; }
  std::size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
  bool empty() const { return size() == 0; }
  bool wide() const { return !wide_.empty(); }
  void shrink_to_fit() {
    narrow_.shrink_to_fit();
    wide_.shrink_to_fit();
  }
  // What the indices take on the heap.
  std::size_t heapBytes() const {
    return narrow_.capacity() * sizeof(std::uint16_t) + wide_.capacity() * sizeof(std::uint32_t);
  }

 private:
  std::vector<std::uint16_t> narrow_;
  std::vector<std::uint32_t> wide_;  // every index, once one passed 16 bits
};

}  // namespace lumo
