#pragma once
// The real `lumo`, offline, owing Ana one reply whose draft the local model server writes:
// what the reply tests on every test desktop (sway, GNOME, KDE) start, summon and read back.
// The desktop gives only its environment and its way of pressing keys.
#include <signal.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/OwedReply.hpp"

namespace lumo::test {

class ReplyingLumo {
 public:
  static constexpr int kWait = 90000;  // generous: the app, a toolkit, the model and the bus
  // What the field holds before, and what the model drafts: accents, a dash, a fraction and
  // CJK, so any byte lost on the way shows.
  static inline const std::string kPrior = "Hi Ana, ";
  static inline const std::string kReply = "Gr\u00fc\u00dfe \u2014 \u00bd \u6771\u4eac";
  static constexpr const char* kActed = "drafting: a day-card row acts";

  // The model drafts `reply` (kReply by default), `draftDelay` after it is asked.
  explicit ReplyingLumo(const std::filesystem::path& root, const std::string& reply = kReply,
                        std::chrono::milliseconds draftDelay = {})
      : lumo_(root), server_(reply) {
    OwedReply::prepare(lumo_.workspace(), root / "config");
    server_.model().setDraftDelay(draftDelay);
  }

  // Starts the copy with the desktop's `extra` environment (the `removed` names taken out)
  // and waits until its perception runs; false when it did not (output() says why).
  bool start(const std::map<QString, QString>& extra = {},
             const std::vector<QString>& removed = {}) {
    env_ = server_.localModelOnly(lumo_.environment(false, extra, removed));
    running_ = &lumo_.spawn(env_);
    return lumo_.waitForOutput(*running_, "perception: event-driven loop active", kWait);
  }
  // Waits for a line the copy logs; false when it did not come within `milliseconds`.
  bool waitFor(const char* line, int milliseconds = kWait) {
    return running_ && lumo_.waitForOutput(*running_, line, milliseconds);
  }
  // `lumo --summon`, as the desktop's shortcut runs it; true once it exited cleanly.
  bool summon(std::string* said = nullptr) {
    QProcess& summon = lumo_.spawn(env_, {"--summon"});
    const bool clean = LaunchedLumo::exitedCleanly(summon);
    if (said) *said = lumo_.output(summon).toStdString();
    return clean;
  }
  // How often a day-card row acted so far.
  std::size_t acts() {
    const std::string text = output();
    std::size_t count = 0;
    for (auto at = text.find(kActed); at != std::string::npos; at = text.find(kActed, at + 1))
      ++count;
    return count;
  }
  // SIGTERM; true when the copy quit cleanly (or was never started).
  bool quit() {
    if (!running_ || running_->state() != QProcess::Running) return true;
    ::kill(pid_t(running_->processId()), SIGTERM);
    return LaunchedLumo::exitedCleanly(*running_);
  }

  std::string output() { return running_ ? lumo_.output(*running_).toStdString() : ""; }
  int pid() const { return running_ ? int(running_->processId()) : 0; }
  QProcess* process() const { return running_; }
  LaunchedLumo& launcher() { return lumo_; }
  const QProcessEnvironment& environment() const { return env_; }
  const DayModelServer& model() const { return server_.model(); }

  // A field's text for a failure message: its bytes in hex, so a lost accent shows.
  static std::string hex(const std::optional<std::string>& text) {
    return text ? QByteArray::fromStdString(*text).toHex().toStdString() : "(no answer)";
  }

 private:
  LaunchedLumo lumo_;
  OwedReply server_;
  QProcessEnvironment env_;
  QProcess* running_ = nullptr;
};

}  // namespace lumo::test
