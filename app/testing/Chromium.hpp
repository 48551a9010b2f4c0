#pragma once
// Starts the real Chromium (Debian's `chromium`) on the test display for a test and stops
// it afterwards: a fresh profile in a temp folder, one local page, accessibility on (the
// session's org.a11y.Status IsEnabled is switched on while it runs and restored after).
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <fstream>
#include <optional>
#include <string>

#include "app/testing/A11yEnabled.hpp"
#include "app/testing/VisibleWindow.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo::test {

// How every test starts Chromium: no sandbox or GPU, no first-run pages, nothing fetched or
// synced in the background, no keyring asked for its passwords.
inline QStringList chromiumQuietFlags() {
  return {"--no-sandbox",
          "--disable-gpu",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--password-store=basic"};
}

struct ChromiumOptions {
  std::string lang;           // its interface language ("de"); empty: the session's
  int retitleMs = 0;          // the page retitles itself this often ("<title> 1", "<title> 2"…)
  bool accessibility = true;  // false: started while the desktop's accessibility is off
};

class Chromium {
 public:
  using Options = ChromiumOptions;

  // The page's <title> is `pageTitle`; its body one large line of `body`.
  Chromium(bool incognito, const std::string& pageTitle, const std::string& body,
           const Options& options = {})
      : accessibility_(options.accessibility) {
    if (QStandardPaths::findExecutable("chromium").isEmpty()) return;
    const auto page = profile_.path() / "page.html";
    std::string script;
    if (options.retitleMs > 0) {
      script = "<script>let n = 0; setInterval(() => { document.title = '" + pageTitle +
               " ' + (++n % 10); }, " + std::to_string(options.retitleMs) + ");</script>";
    }
    std::ofstream(page) << "<html><head><title>" << pageTitle << "</title>" << script
                        << "</head><body style=\"background:#fff\"><h1 "
                           "style=\"font:48px DejaVu Sans;color:#000\">"
                        << body << "</h1></body></html>";
    QStringList args =
        chromiumQuietFlags() +
        QStringList{
            "--user-data-dir=" + QString::fromStdString((profile_.path() / "profile").string()),
            "--window-size=900,600"};
    if (options.accessibility) args << "--force-renderer-accessibility";
    if (incognito) args << "--incognito";
    if (!options.lang.empty()) {
      args << QString::fromStdString("--lang=" + options.lang);
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("LANGUAGE", QString::fromStdString(options.lang));
      process_.setProcessEnvironment(environment);
    }
    args << QString::fromStdString("file://" + page.string());
    process_.setProgram("chromium");
    process_.setArguments(args);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
    if (!process_.waitForStarted(30000)) return;
    // The window, by its X11 title (measured: "<page title> - Chromium" in both modes; a
    // retitling page only begins so). In a right-to-left language the title is wrapped in
    // bidi marks (measured in Arabic: U+200F U+202A "<page title> - Chromium" U+202C
    // U+200F), so it is found without the anchors there.
    const bool rightToLeft = options.lang == "ar" || options.lang == "he" || options.lang == "fa";
    const QString title =
        QString::fromStdString(pageTitle) + (options.retitleMs > 0 ? QString()
                                             : rightToLeft         ? QString(" - Chromium")
                                                                   : QString(" - Chromium$"));
    window_ = visibleWindowNamed(process_, (rightToLeft ? "" : "^") + title);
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
