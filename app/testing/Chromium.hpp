#pragma once
// Starts the real Chromium (Debian's `chromium`) on the test display for a test and stops
// it afterwards: a fresh profile in a temp folder, one local page, accessibility on (the
// session's org.a11y.Status IsEnabled is switched on while it runs and restored after).
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <fstream>
#include <optional>
#include <string>

#include "app/testing/A11yEnabled.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo::test {

class Chromium {
 public:
  // The page's <title> is `pageTitle`; its body one large line of `body`.
  Chromium(bool incognito, const std::string& pageTitle, const std::string& body) {
    if (QStandardPaths::findExecutable("chromium").isEmpty()) return;
    const auto page = profile_.path() / "page.html";
    std::ofstream(page) << "<html><head><title>" << pageTitle
                        << "</title></head><body style=\"background:#fff\"><h1 "
                           "style=\"font:48px DejaVu Sans;color:#000\">"
                        << body << "</h1></body></html>";
    QStringList args = {
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--password-store=basic",
        "--force-renderer-accessibility",
        "--user-data-dir=" + QString::fromStdString((profile_.path() / "profile").string()),
        "--window-size=900,600"};
    if (incognito) args << "--incognito";
    args << QString::fromStdString("file://" + page.string());
    process_.setProgram("chromium");
    process_.setArguments(args);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(30000)) return;
    // The window, by its X11 title (measured: "<page title> - Chromium" in both modes).
    const QString title = QString::fromStdString(pageTitle) + " - Chromium";
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 90000 && process_.state() == QProcess::Running) {
      QProcess search;
      search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
      search.waitForFinished(10000);
      const auto line = QString::fromUtf8(search.readAllStandardOutput()).split('\n').first();
      if (!line.trimmed().isEmpty()) {
        window_ = line.trimmed().toULongLong();
        break;
      }
      QThread::msleep(200);
    }
  }
  ~Chromium() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  static bool installed() { return !QStandardPaths::findExecutable("chromium").isEmpty(); }
  bool ok() const { return window_ != 0; }
  int pid() const { return static_cast<int>(process_.processId()); }
  unsigned long long window() const { return window_; }
  void activate() const {
    QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(window_)});
  }

 private:
  A11yEnabled accessibility_;  // before the browser starts: it reads the switch once
  TempDir profile_;
  QProcess process_;
  unsigned long long window_ = 0;
};

}  // namespace lumo::test
