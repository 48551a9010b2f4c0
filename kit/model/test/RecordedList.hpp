#pragma once
#include <mutex>
#include <vector>

namespace lumo {

// What a test double was handed, in order; safe to add to from several threads.
template <class T>
class RecordedList {
 public:
  void add(T item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  std::vector<T> all() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

}  // namespace lumo
