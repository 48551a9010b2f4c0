#pragma once
// Starts a window probe (app/testing/probe: the Qt one, or the GTK one by its path) for a
// test and stops it afterwards.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/InsertPolicy.hpp"

namespace lumo::test {

class Probe {
 public:
  // `environment`: the probe's own, when it differs from this process's (another display).
  explicit Probe(
      const QStringList& arguments, const char* program = LUMO_WINDOW_PROBE,
      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process_.setProcessEnvironment(environment);
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    // Generous bounds: a loaded machine may take a while to start a Qt program. A probe
    // that never says it is ready fails the test (ok() is false) instead of hanging it.
    if (!process_.waitForStarted(30000)) return;
    const QDeadlineTimer deadline(120000);
    while (process_.state() == QProcess::Running && !process_.canReadLine() &&
           !deadline.hasExpired()) {
      process_.waitForReadyRead(
          static_cast<int>(std::min<qint64>(deadline.remainingTime(), 30000)));
    }
    if (!process_.canReadLine()) return;
    const auto line = QString::fromUtf8(process_.readLine()).trimmed();
    if (line.startsWith("ready ")) window_ = line.mid(6).toULongLong();
  }
  ~Probe() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool ok() const { return window_ != 0; }
  int pid() const { return static_cast<int>(process_.processId()); }
  unsigned long long window() const { return window_; }
  // Raises and focuses the window through the window manager.
  void activate() const { xdotool({"windowactivate", "--sync", QString::number(window_)}); }
  // The probe's tree reaches the bus a moment after its window shows: raises it and asks
  // until the typist sees its focused field (a password field by its subrole).
  std::optional<InsertTarget> focusedTarget(AccessibilityInserter& inserter,
                                            bool secure = false) const {
    for (int attempt = 0; attempt < 150; ++attempt) {
      activate();
      auto target = inserter.currentTarget();
      if (captured(target, inserter, secure)) return target;
      QThread::msleep(100);
    }
    return std::nullopt;
  }
  // Whether `target`, read just now, is this probe's focused field (a password field by its
  // subrole). The field itself must have answered that read: one that missed it (a loaded
  // machine, a tree still coming) names no field, and every key for it is refused; a
  // second read that finds the field does not make up for it.
  bool captured(const std::optional<InsertTarget>& target, AccessibilityInserter& inserter,
                bool secure = false) const {
    if (!target || target->pid != pid() || !target->element) return false;
    const bool secureField = target->focusedSubrole == InsertPolicy::secureSubrole;
    return secure ? secureField : !secureField && inserter.focusedFieldText().has_value();
  }
  // The probe's last text field as the widget itself holds it, every byte (a NUL included);
  // "html" asks for a rich field's markup. None when the probe does not answer.
  std::optional<std::string> fieldText() { return ask("text"); }
  // Sends the probe one line of its commands ("title T" retitles the GTK probe's window).
  void tell(const QByteArray& line) {
    process_.write(line + "\n");
    process_.waitForBytesWritten(10000);
  }
  std::optional<std::string> html() { return ask("html"); }
  // Every line edit's text, in the order the probe made them (the Qt probe).
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    const auto joined = ask("texts");
    if (!joined) return out;
    std::size_t start = 0;
    for (std::size_t end; (end = joined->find('\x1f', start)) != std::string::npos; start = end + 1)
      out.push_back(joined->substr(start, end - start));
    out.push_back(joined->substr(start));
    return out;
  }
  // The Qt probe's own focus moves: "reset" puts its line edits back and focuses its text
  // field; "arm" focuses it and moves the focus once, to "password" or "second" (or turns
  // the field "secure"), at the next "write", "key" or "typed", or "now" (see WindowProbe.cpp).
  // True once the probe has done it.
  bool reset() { return ask("reset").has_value(); }
  bool arm(const std::string& when, const std::string& to) {
    return ask(QByteArray::fromStdString("arm " + when + " " + to)).has_value();
  }
  // The window hands its next Control+V on `ms` late ("key") or, GTK only, every answer to
  // its clipboard requests until reset() ("answer"), its loop running meanwhile: its
  // clipboard requests come late, as on a loaded machine.
  bool late(const std::string& what, int ms) {
    return ask(QByteArray::fromStdString("late " + what + " " + std::to_string(ms))).has_value();
  }
  // The Qt probe's text field holds at most `characters` (0: no limit).
  bool maxLength(int characters) {
    return ask("maxlength " + QByteArray::number(characters)).has_value();
  }
  // The probe's text field made read-only (or editable again); its caret placed at `at`.
  bool readOnly(bool on) { return ask(on ? "readonly 1" : "readonly 0").has_value(); }
  bool caret(int at) { return ask("caret " + QByteArray::number(at)).has_value(); }
  // The text field's characters [from, to) selected, as the person selects them.
  bool select(int from, int to) {
    return ask("select " + QByteArray::number(from) + " " + QByteArray::number(to)).has_value();
  }
  static int xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments);
  }

 private:
  std::optional<std::string> ask(const QByteArray& what) {
    process_.write(what + "\n");
    process_.waitForBytesWritten(10000);
    const QByteArray prefix = what + " ";
    // This process keeps serving its events while the probe answers: a probe busy pasting
    // reads the clipboard this process may own, and answers only once it has the text.
    QDeadlineTimer quiet(30000);
    while (process_.state() == QProcess::Running && !quiet.hasExpired()) {
      while (process_.canReadLine()) {
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith(prefix) || line == what)
          return QByteArray::fromHex(line.mid(prefix.size())).toStdString();
        quiet.setRemainingTime(30000);
      }
      if (process_.waitForReadyRead(20)) continue;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return std::nullopt;
  }

  QProcess process_;
  unsigned long long window_ = 0;
};

}  // namespace lumo::test
