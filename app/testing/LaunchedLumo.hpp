#pragma once
// The real `lumo` executable started the way a desktop starts it, for tests: every copy
// of one launcher shares a private home, config and runtime folder, as copies started by
// one user would. Copies still running at the end are asked to quit.
#include <signal.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumo::test {

class LaunchedLumo {
 public:
  // The text every copy logs once it has taken its place.
  static constexpr const char* launchedLine = "lumo 0.1.0 on";

  explicit LaunchedLumo(std::filesystem::path root) : root_(std::move(root)) {
    for (const char* sub : {"home", "config", "run"})
      std::filesystem::create_directories(root_ / sub);
    ::chmod((root_ / "run").c_str(), 0700);
  }
  ~LaunchedLumo() {
    for (auto& process : processes_) {
      if (process->state() != QProcess::NotRunning) {
        ::kill(pid_t(process->processId()), SIGTERM);
        process->waitForFinished(10000);
      }
    }
  }
  LaunchedLumo(const LaunchedLumo&) = delete;
  LaunchedLumo& operator=(const LaunchedLumo&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path workspace() const { return root_ / "ws"; }

  // The environment of a copy: this launcher's folders, the workspace under the root
  // (none for a preview), `extra` on top and the `removed` names taken out.
  QProcessEnvironment environment(bool preview, const std::map<QString, QString>& extra = {},
                                  const std::vector<QString>& removed = {}) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString((root_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "run").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((root_ / "data").string()));
    env.remove("LUMO_WORKSPACE");
    env.remove("QT_QPA_PLATFORM");
    if (preview) {
      env.insert("LUMO_UI_PREVIEW", "day");
    } else {
      env.insert("LUMO_WORKSPACE", QString::fromStdString(workspace().string()));
    }
    for (const auto& [name, value] : extra) env.insert(name, value);
    for (const auto& name : removed) env.remove(name);
    return env;
  }

  // Starts a copy without waiting for anything but its start.
  QProcess& spawn(const QProcessEnvironment& env, const QStringList& arguments = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(LUMO_EXECUTABLE, arguments);
    process->waitForStarted();
    processes_.push_back(std::move(process));
    return *processes_.back();
  }

  // Starts a copy and waits until it has taken its place; check launched() afterwards.
  QProcess& start(bool preview, const std::map<QString, QString>& extra = {}) {
    QProcess& process = spawn(environment(preview, extra));
    waitForOutput(process, launchedLine);
    return process;
  }

  bool launched(QProcess& process) { return output(process).contains(launchedLine); }

  // Generous bound: a loaded machine may take long to start a Qt program.
  bool waitForOutput(QProcess& process, const char* text, int milliseconds = 30000) {
    QDeadlineTimer deadline(milliseconds);
    while (!output(process).contains(text)) {
      if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
        return output(process).contains(text);
      }
      process.waitForReadyRead(100);
    }
    return true;
  }

  // Everything the copy printed so far.
  QByteArray output(QProcess& process) {
    outputs_[&process] += process.readAllStandardOutput();
    return outputs_[&process];
  }

  // The stack of every thread of a running copy, through gdb, for a failure message: a
  // copy that did not do what it was asked may be stuck, and a first-run failure in a loaded
  // suite is read afterwards, not repeated. Empty when gdb could not attach.
  static std::string stacksOf(const QProcess& process) {
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start("timeout", {"20", "gdb", "-p", QString::number(process.processId()), "-batch", "-nx",
                          "-ex", "set pagination off", "-ex", "thread apply all bt 30"});
    if (!gdb.waitForFinished(25000)) return {};
    return "\nthe copy's threads:\n" + gdb.readAll().toStdString();
  }

  static bool exitedCleanly(QProcess& process) {
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

 private:
  std::filesystem::path root_;
  std::vector<std::unique_ptr<QProcess>> processes_;
  std::map<QProcess*, QByteArray> outputs_;
};

}  // namespace lumo::test
