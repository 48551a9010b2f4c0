#pragma once
// The one QApplication of a benchmark program that draws: on the offscreen platform, so the
// figures do not depend on a display. Never destroyed: tearing Qt down among the other
// statics at exit crashes in its input devices. The first call's platform (with its options)
// is the program's.
#include <QApplication>
#include <cstdlib>

namespace lumo::bench {

inline QApplication& offscreenApp(const char* platform = "offscreen") {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [platform] {
    setenv("QT_QPA_PLATFORM", platform, 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace lumo::bench
