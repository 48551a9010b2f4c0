#pragma once
#include <chrono>
#include <mutex>
#include <optional>

namespace lumo {

// When screen reads may put the desktop's screenshot permission dialog up. One request at
// a time, each waiting a bounded time for its answer; a request that got none (the desktop
// stalled, the dialog never showed or was given up) is asked again at a read after a short
// pause, so a late Allow or a new dialog brings screen text back in the same session. A
// dialog left unanswered past the bound, or closed without an answer, is asked again only
// after a longer pause; a refusal is kept by the desktop and never asked again here. Any
// thread.
class PermissionAsking {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Answer {
    allowed,
    refused,     // the person said no: the desktop keeps it
    closed,      // the person closed the dialog without an answer
    unanswered,  // the bound passed with the request still out
    noAnswer,    // the desktop ended or failed the request (it stalled)
    stalled,     // the desktop stopped answering while the request was out, and its dialog
                 // brought nothing within `afterStall` of its answering again: given up
  };
  enum class State {
    idle,           // nothing asked yet, or allowed
    requesting,     // a request is out that the desktop has not taken up yet (it may be
                    // stalled): no dialog is known to be on screen
    asking,         // the desktop took the request and shows its dialog: the person may answer
    stalledAsking,  // the desktop stopped answering with the request out: a dialog it
                    // shows may do nothing, so it is given up `afterStall` after the desktop
                    // answers again and asked anew
    askAgain,       // no dialog is up; the next read after `nextAsk` puts one up
    refused,        // the person said no
  };

  // How long one request waits for the person's answer, and the pause before asking again
  // after each way a request ends unanswered.
  struct Bounds {
    // A person's time: GNOME keeps a given-up request's dialog up, and its Allow then stores
    // nothing, so the request is kept long before it is given up.
    std::chrono::milliseconds answerWait = std::chrono::minutes(10);
    std::chrono::milliseconds afterNoAnswer = std::chrono::seconds(20);
    std::chrono::milliseconds afterUnanswered = std::chrono::minutes(5);
    std::chrono::milliseconds afterClosed = std::chrono::minutes(30);
    // How long a dialog shown by a desktop that stalled is given once the desktop answers
    // again (a person's time to answer one that just came up), and the pause after it.
    std::chrono::milliseconds afterStall = std::chrono::seconds(30);
    std::chrono::milliseconds afterStalled = std::chrono::seconds(0);
  };

  PermissionAsking() : PermissionAsking(Bounds{}) {}
  explicit PermissionAsking(Bounds bounds) : bounds_(bounds) {}
  const Bounds& bounds() const { return bounds_; }

  // Whether this read may put the dialog up now; when it may, the request counts as out
  // (requesting) until ended() is called.
  bool begin(Clock::time_point now);
  // The desktop took the request up: its dialog is on screen.
  void shown();
  // The desktop stopped answering while the request is out.
  void stalled();
  void ended(Answer answer, Clock::time_point now);

  State state() const;
  // When a read may ask again (askAgain only).
  std::optional<Clock::time_point> nextAsk() const;

 private:
  const Bounds bounds_;
  mutable std::mutex mutex_;
  State state_ = State::idle;
  Clock::time_point next_{};
};

}  // namespace lumo
