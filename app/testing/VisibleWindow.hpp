#pragma once
// The first visible X11 window whose title matches a pattern, waited for while the process
// that should open it still runs (browsers take their time on a loaded machine).
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace lumo::test {

inline unsigned long visibleWindowNamed(const QProcess& owner, const QString& titlePattern,
                                        int milliseconds = 90000) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds && owner.state() == QProcess::Running) {
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", titlePattern});
    search.waitForFinished(10000);
    const auto line = QString::fromUtf8(search.readAllStandardOutput()).split('\n').first();
    if (!line.trimmed().isEmpty()) return line.trimmed().toULong();
    QThread::msleep(200);
  }
  return 0;
}

}  // namespace lumo::test
