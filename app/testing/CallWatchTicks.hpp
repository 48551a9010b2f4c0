#pragma once
// Waits for `done` while stepping the call watch whenever it rests, so a test need not wait
// for its timer between probes.
#include <QTest>
#include <functional>

#include "app/calls/CallWatch.hpp"

namespace lumo::test {

inline bool tickUntil(CallWatch& watch, const std::function<bool()>& done, int ms) {
  return QTest::qWaitFor(
      [&] {
        if (done()) return true;
        if (watch.idle()) watch.tick();
        return false;
      },
      ms);
}

}  // namespace lumo::test
