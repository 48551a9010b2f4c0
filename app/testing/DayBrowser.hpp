/*
 * Writes a small HTML page into its own temp folder, starts Chromium on it and looks up the window
 * by the page title. The constructor does all of this and blocks meanwhile; it gives up early when
 * the browser is absent or does not start, so callers check ok() before using the window id. The
 * process lives exactly as long as the object.
 */
#pragma once
// A real Chromium window for the day-of-use harness, normal or incognito, with its user
// interface in a given language (English "en-US", German "de"): a fresh profile in a temp
// folder, one local page, accessibility on, found by its page title on the desktop.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <fstream>
#include <string>

#include "app/testing/Chromium.hpp"
#include "app/testing/VisibleWindow.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo::test {

class DayBrowser {
 public:
  DayBrowser(bool incognito, const std::string& language, const std::string& pageTitle,
             const std::string& body) {
    if (!installed()) return;
    const auto page = profile_.path() / "page.html";
    // The temporary stream closes at the end of this statement, so the page is on disk before the
    // browser opens it.
    std::ofstream(page) << "<html><head><title>" << pageTitle
                        << "</title></head><body style=\"background:#fff\"><h1 "
                           "style=\"font:40px DejaVu Sans;color:#000\">"
                        << body << "</h1><textarea>" << body << "</textarea></body></html>";
    // A profile folder of its own keeps Chromium from handing the page to an instance already
    // running and exiting.
    QStringList args =
        chromiumQuietFlags() +
        QStringList{
            "--force-renderer-accessibility", "--lang=" + QString::fromStdString(language),
            "--user-data-dir=" + QString::fromStdString((profile_.path() / "profile").string()),
            "--window-size=900,600"};
    if (incognito) args << "--incognito";
    args << QString::fromStdString("file://" + page.string());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the exact string "de" selects the German locale. LANGUAGE takes underscores, so "en-US"
    // becomes "en_US" there while --lang keeps the hyphen.
    const QString locale = language == "de" ? "de_DE.UTF-8" : "en_US.UTF-8";
    env.insert("LANGUAGE", QString::fromStdString(language).replace('-', '_'));
    env.insert("LANG", locale);
    env.insert("HOME", QString::fromStdString(profile_.path().string()));
    process_.setProcessEnvironment(env);
    process_.setProgram("chromium");
    process_.setArguments(args);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(30000)) return;
    // The lookup takes a pattern, so characters such as "(" in the title are escaped. Only the
    // start is anchored, as Chromium appends its own name.
    const QString title = "^" + QRegularExpression::escape(QString::fromStdString(pageTitle));
    window_ = visibleWindowNamed(process_, title);
  }
  ~DayBrowser() {
    // Waits after the kill so the browser has stopped writing to its profile before the members
    // are destroyed.
    process_.kill();
    process_.waitForFinished(10000);
  }
  DayBrowser(const DayBrowser&) = delete;
  DayBrowser& operator=(const DayBrowser&) = delete;

  static bool installed() { return !QStandardPaths::findExecutable("chromium").isEmpty(); }
  bool ok() const { return window_ != 0; }
  int pid() const { return static_cast<int>(process_.processId()); }
  unsigned long window() const { return window_; }

 private:
  // Declared before process_, hence destroyed after it.
  TempDir profile_;
  QProcess process_;
  unsigned long window_ = 0;
};

}  // namespace lumo::test
