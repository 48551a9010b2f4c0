#pragma once
#include <unistd.h>

#include <functional>

#include "kit/base/test/Processes.hpp"

namespace lumo::test {

// Runs `check` in a forked child that an alarm ends after a generous while; true when the
// child finished and `check` held. For operations whose fault would be to block forever
// (a FIFO read, an endless device): the hang becomes a failed check, not a stuck run.
inline bool finishesInAChild(const std::function<bool()>& check) {
  return holdsInChildren(1, [&](int) {
    ::alarm(30);
    return check();
  });
}

}  // namespace lumo::test
