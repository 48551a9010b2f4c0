#pragma once
// The owner of a block xcb hands over for the caller to free (a reply, an event, a list of
// key codes): freed once, on every path.
#include <cstdlib>
#include <memory>

namespace lumo {

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
XcbReply<T> xcbReply(T* r) {
  return XcbReply<T>(r, &std::free);
}

}  // namespace lumo
