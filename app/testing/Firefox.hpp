#pragma once
// Starts the real Firefox ESR (Debian's `firefox-esr`, with its language packs) on the test
// display for a test and stops it afterwards: a fresh profile in a temp folder that asks for
// one interface language, one local page, accessibility on while it runs.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/testing/A11yEnabled.hpp"
#include "app/testing/VisibleWindow.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo::test {

class Firefox {
 public:
  // A window (private when asked) showing a page titled `pageTitle` whose body is `body`,
  // in the interface language `lang` ("de"; its language pack must be installed).
  Firefox(bool privateWindow, const std::string& pageTitle, const std::string& body,
          const std::string& lang) {
    if (!installed()) return;
    const auto page = profile_.path() / "page.html";
    std::ofstream(page) << "<html><head><title>" << pageTitle << "</title></head><body><h1>" << body
                        << "</h1></body></html>";
    // The language packs sit in the application's own extension folder: a fresh profile
    // takes them when that scope is not disabled. Nothing is fetched or shown first.
    std::filesystem::create_directories(profile_.path() / "profile");
    std::ofstream prefs(profile_.path() / "profile" / "user.js");
    prefs << "user_pref(\"intl.locale.requested\", \"" << lang << "\");\n"
          << "user_pref(\"extensions.autoDisableScopes\", 0);\n";
    writeQuietPrefs(prefs);
    prefs.close();
    const QProcessEnvironment environment = environmentFor(profile_.path());
    process_.setProcessEnvironment(environment);
    process_.setProgram("firefox-esr");
    process_.setArguments({"--profile",
                           QString::fromStdString((profile_.path() / "profile").string()),
                           privateWindow ? "--private-window" : "--new-window",
                           QString::fromStdString("file://" + page.string())});
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(30000)) return;
    window_ = visibleWindowNamed(process_, "^" + QString::fromStdString(pageTitle) + " — ");
  }
  ~Firefox() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  Firefox(const Firefox&) = delete;
  Firefox& operator=(const Firefox&) = delete;

  // Another window of the same process (the running copy takes the request), private
  // when asked, showing its own page; its X11 window id, 0 when none came.
  unsigned long openWindow(bool privateWindow, const std::string& pageTitle,
                           const std::string& body) {
    const auto page = profile_.path() / ("page-" + std::to_string(++pages_) + ".html");
    std::ofstream(page) << "<html><head><title>" << pageTitle << "</title></head><body><h1>" << body
                        << "</h1></body></html>";
    QProcess request;
    request.setProcessEnvironment(process_.processEnvironment());
    request.start("firefox-esr",
                  {"--profile", QString::fromStdString((profile_.path() / "profile").string()),
                   privateWindow ? "--private-window" : "--new-window",
                   QString::fromStdString("file://" + page.string())});
    request.waitForFinished(30000);
    return visibleWindowNamed(process_, "^" + QString::fromStdString(pageTitle) + " — ");
  }
  unsigned long window() const { return window_; }

  // A fresh profile's first-run prompts, telemetry and updates, all off.
  static void writeQuietPrefs(std::ostream& prefs) {
    prefs << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
          << "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
          << "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
          << "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
          << "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
          << "user_pref(\"app.update.enabled\", false);\n";
  }
  // Firefox at home in `home`, no crash reporter, its accessibility on.
  static QProcessEnvironment environmentFor(const std::filesystem::path& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("MOZ_CRASHREPORTER_DISABLE", "1");
    environment.insert("GNOME_ACCESSIBILITY", "1");
    return environment;
  }
  static void activate(unsigned long window) {
    QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(window)});
  }

  static bool installed() { return !QStandardPaths::findExecutable("firefox-esr").isEmpty(); }
  bool ok() const { return window_ != 0; }
  int pid() const { return static_cast<int>(process_.processId()); }
  void activate() const {
    QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(window_)});
  }
  // The window's X11 title as the desktop shows it.
  std::string title() const {
    QProcess name;
    name.start("xdotool", {"getwindowname", QString::number(window_)});
    name.waitForFinished(10000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed().toStdString();
  }

 private:
  A11yEnabled accessibility_;  // before the browser starts: it reads the switch once
  TempDir profile_;
  QProcess process_;
  unsigned long window_ = 0;
  int pages_ = 0;
};

}  // namespace lumo::test
