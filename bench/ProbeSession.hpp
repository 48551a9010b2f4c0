#pragma once
// The other application of the benches that act on a real window: Qt on the test display and
// the window probe (app/testing/probe) built from the bench's arguments. Needs the test
// session (scripts/run-tests starts it).
#include <QApplication>
#include <QStringList>
#include <cstdlib>
#include <memory>

#include "app/testing/Probe.hpp"

namespace lumo::bench {

// The program's one QApplication, made at first use; null without a display.
inline QApplication* benchApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app =
      std::getenv("DISPLAY") ? std::make_unique<QApplication>(argc, argv) : nullptr;
  return app.get();
}

// A probe window of its own; null without a display or when it did not start.
struct ProbeSession {
  std::unique_ptr<test::Probe> probe;

  explicit ProbeSession(const QStringList& probeArguments) {
    if (!benchApplication()) return;
    probe = std::make_unique<test::Probe>(probeArguments);
    if (!probe->ok()) probe.reset();
  }
};

}  // namespace lumo::bench
