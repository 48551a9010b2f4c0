#pragma once
// Before any Qt header: Qt's keyword macros would rewrite the kit headers' names.
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/DraftingHost.hpp"

#include <QTest>

#include "app/AppDelegate.hpp"
#include "app/drafting/QtTaskRunner.hpp"

namespace lumo::test {

// The drafting flows type on the typist's worker and answer on the main thread: waits,
// serving the event loop, until that work and its answers are done.
inline bool awaitTypist(AppDelegate& app, int waitMs = 30000) {
  auto* runner = dynamic_cast<QtTaskRunner*>(&app.drafting().host.typist());
  return !runner || QTest::qWaitFor([runner] { return runner->idle(); }, waitMs);
}

}  // namespace lumo::test
