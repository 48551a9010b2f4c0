#pragma once
// Whether GNOME Shell answers on the session bus, asked on a thread of its own while a
// request whose dialog the shell shows is out. A shell that stops answering (a frozen
// desktop) may put that dialog up late, and then the answer given on it can be lost: the
// caller gives the request up a while after the shell answers again and asks anew.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lumo {

class ShellWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts asking the shell on `busAddress` (empty: the session bus).
  explicit ShellWatch(std::string busAddress = {});
  ~ShellWatch();
  ShellWatch(const ShellWatch&) = delete;
  ShellWatch& operator=(const ShellWatch&) = delete;

  // The shell let the last question go unanswered past kAnswerWait.
  bool stalled() const;
  // How long ago the shell answered again after it stopped answering; none while it never
  // stopped, or has not answered since.
  std::optional<Clock::duration> sinceBack() const;

  // A shell busy past this is taken as stalled; its answers come on its main loop, where
  // its dialogs live (a ping is answered by another thread).
  static constexpr auto kAnswerWait = std::chrono::seconds(3);
  static constexpr auto kEvery = std::chrono::seconds(1);

 private:
  void run(std::string busAddress);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool stalled_ = false;
  std::optional<Clock::time_point> back_;
  std::thread thread_;
};

}  // namespace lumo
