#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the
// way a Wayland client gets a key from anywhere on KDE: a session is created with the
// shortcuts (KDE 5.27 registers them only from there) and bound, and the portal's Activated
// signal names the one pressed. Everything runs on a thread of its own, which keeps the
// session open until the object goes. The session lives in the portal's desktop back-end:
// when that process ends (the portal says nothing of it), the session is made again with
// the one the bus starts, so the key is heard again. A registration that fails (a portal
// stalled at launch answers nothing within the wait) is asked again with a bounded back-off,
// for as long as the object lives.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumo {

class PortalShortcuts {
 public:
  struct Shortcut {
    std::string id;
    std::string description;
    // As the desktop writes shortcuts ("Ctrl+Alt+K"); the desktop may bind another, or
    // none (KDE 5.27 leaves the key to the operator's settings).
    std::string preferredTrigger;
  };
  enum class State { starting, bound, failed };
  // How long one request waits for the portal's answer, and the pauses before asking again
  // after a failed registration: doubling from `firstRetry`, never longer than `longestRetry`.
  struct Timing {
    std::chrono::milliseconds answerWait = std::chrono::seconds(30);
    std::chrono::milliseconds firstRetry = std::chrono::seconds(5);
    std::chrono::milliseconds longestRetry = std::chrono::minutes(2);
  };

  // Starts registering at once; `activated` is called with the shortcut's id on the
  // object's own thread. KDE files the shortcuts under `name` (letters, digits, "_"): the
  // same name every launch keeps the key the operator gave them. `busAddress` empty: the
  // session bus.
  PortalShortcuts(std::string name, std::vector<Shortcut> shortcuts,
                  std::function<void(std::string)> activated, std::string busAddress = {});
  PortalShortcuts(std::string name, std::vector<Shortcut> shortcuts,
                  std::function<void(std::string)> activated, std::string busAddress,
                  Timing timing);
  // Closes the session. From here on `activated` is never called; a request still in
  // flight is left to end on its thread, so quitting never waits on the portal.
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // The desktop portal answers with its GlobalShortcuts interface (started on demand) within
  // five seconds.
  static bool available(const std::string& busAddress = {});

  // The state of this process's newest session still open; none when there is none. Health
  // says the summon key is bound only from it.
  static std::optional<State> sessionState();

  // Waits up to `timeout` for the registration to end either way.
  State waitUntilSettled(std::chrono::milliseconds timeout) const;
  State state() const;
  std::string error() const;
  // What the desktop bound, by shortcut id ("Ctrl+Alt+K"); empty for one left unbound.
  std::map<std::string, std::string> triggers() const;

  // The registering thread's state, which may outlive the object.
  struct Shared;

 private:
  static void run(std::shared_ptr<Shared> shared, std::string busAddress);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace lumo
