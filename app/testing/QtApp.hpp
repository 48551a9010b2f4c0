#pragma once
// One QApplication for a whole test program: widget tests call qtApp() before touching Qt.
// It runs on the platform the environment names (the test display under `make test`, or
// QT_QPA_PLATFORM=offscreen). It is never destroyed: a QApplication torn down among the exit
// handlers crashes in Qt's post routines once the accessibility bridge has been loaded.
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
  static QApplication* const app = new QApplication(argc, argv);
  return *app;
}

}  // namespace lumo::test
