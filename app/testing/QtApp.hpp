#pragma once
// One QApplication for a whole test program: widget tests call qtApp() before touching Qt.
// It runs on the platform the environment names (the test display under `make test`, or
// QT_QPA_PLATFORM=offscreen), and lives until the program exits.
#include <QApplication>
#include <cstdlib>

namespace lumo::test {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "lumo-tests";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  static QApplication app(argc, argv);
  return app;
}

}  // namespace lumo::test
