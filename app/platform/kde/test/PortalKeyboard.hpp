#pragma once
// A person's keyboard on the test KWin: KWin's seat has no keyboard of its own here and takes
// no client's fake input but Plasma's, so the keys come through the desktop's RemoteDesktop
// portal, whose KDE back-end starts a session without a prompt. Its keys reach whatever
// holds KWin's keyboard focus, as a person's would.
#include <string>

#include "app/platform/kde/KdeBus.hpp"

namespace lumo::test {

class PortalKeyboard {
 public:
  // Asks for a keyboard session, again while the portal's back-end is still starting, for at
  // most `milliseconds`.
  explicit PortalKeyboard(int milliseconds = 60000);
  ~PortalKeyboard();
  PortalKeyboard(const PortalKeyboard&) = delete;
  PortalKeyboard& operator=(const PortalKeyboard&) = delete;

  bool ok() const { return !session_.empty(); }
  const std::string& error() const { return error_; }
  // Presses or releases the key of `keysym` (0xff0d: Return, 0xff1b: Escape).
  bool key(unsigned keysym, bool down);
  bool tap(unsigned keysym) { return key(keysym, true) && key(keysym, false); }
  // Printable ASCII at a person's pace (each character's keysym is its code; the desktop adds
  // the Shift it needs).
  bool type(const std::string& text, int delayMs = 70);

 private:
  bool connect();
  // Calls the portal's `method` and waits up to `milliseconds` for its Request's Response;
  // the results when the answer was yes (to unref), else null with error_ set.
  GVariant* ask(const char* method, GVariant* arguments, const std::string& token,
                int milliseconds);
  std::string token();

  KdeBus bus_;
  std::string session_;
  std::string error_;
  int serial_ = 0;
};

}  // namespace lumo::test
