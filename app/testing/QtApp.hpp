#pragma once
// One QApplication for a whole test program: widget tests call qtApp() before touching Qt.
// It runs on the platform the environment names (the test display under `make test`, or
// QT_QPA_PLATFORM=offscreen). It is never destroyed: a QApplication torn down among the exit
// handlers crashes in Qt's post routines once the accessibility bridge has been loaded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <cstdlib>

namespace lumo::test {

// A destroyed application would wait for the work still on Qt's shared pool; this one is
// never destroyed, so the tests' end waits for it instead: a job still running must not
// meet the exit handlers that tear down what it reads.
class SharedPoolDrain : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    const QDeadlineTimer deadline(30000);
    while (!QThreadPool::globalInstance()->waitForDone(50) && !deadline.hasExpired()) {
      QCoreApplication::processEvents();  // a job may be waiting on the main thread
    }
  }
};

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "lumo-tests";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  static QApplication* const app = [] {
    auto* created = new QApplication(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SharedPoolDrain);
    return created;
  }();
  return *app;
}

}  // namespace lumo::test
