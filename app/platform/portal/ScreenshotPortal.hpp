#pragma once
// The screen through the desktop's Screenshot portal. The desktop asks the operator once;
// what they answer is kept in its permission store. The portal writes each shot as a file (in
// the Pictures folder, else the home folder): it is read and deleted at once. Lumo's screen
// text never calls it: a shot holds whatever lies over a window, and a desktop stalled across
// a request may write its file after any wait; the tests take the whole screen with it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "kit/sight/GrayImage.hpp"
#include "kit/sight/PermissionAsking.hpp"

namespace lumo {

// A rectangle in screen pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

class ScreenshotPortal {
 public:
  enum class Permission { granted, notYet, denied, unreachable };

  // `busAddress` empty: the session bus.
  explicit ScreenshotPortal(std::string busAddress = {});

  // What the desktop's permission store holds for applications outside a sandbox.
  Permission permission();

  // What the last capture's request came to.
  enum class Outcome {
    shot,      // the portal gave a shot
    refused,   // the person said no or closed the dialog
    timedOut,  // nothing came within the wait: the request was closed
    noAnswer,  // the portal ended or failed the request (a stalled desktop)
    givenUp,   // the caller gave the request up (`giveUp`): it was closed
    failed,    // no bus, or a shot that did not reach us
  };

  // The whole screen in gray, cut to `crop` (none when the cut misses the screen), waiting
  // up to `wait`. While the permission is not yet given the desktop shows its dialog, and
  // this waits up to `answerWait` for the operator's answer (or until the dialog closes, or
  // PortalRequest::abandonWaits()); past it the request is closed, and its dialog with it.
  // None on refusal, time-out or a shot that does not decode.
  // `taken` runs once the portal has taken the request up (its dialog, if any, shows);
  // `giveUp`, asked a few times a second while the answer is awaited, closes the request
  // early. A shot the portal brings for a request given up is deleted as it comes.
  std::optional<GrayImage> capture(const std::optional<ScreenRect>& crop,
                                   std::chrono::milliseconds wait,
                                   std::chrono::milliseconds answerWait = std::chrono::minutes(10),
                                   const std::function<void()>& taken = {},
                                   const std::function<bool()>& giveUp = {});

  // The whole screen once the operator has allowed it. While not yet, one caller at a time
  // puts the dialog up and waits for the answer up to `asking`'s bound; the others get none
  // at once, as does every caller while `asking` says to wait before asking again. None
  // once refused. While the dialog is asked for, GNOME Shell is watched: when it stops
  // answering, the dialog it shows may do nothing when answered (the answer is lost), so
  // the request is closed `afterStall` after the shell answers again and the next read
  // asks with a fresh dialog.
  std::optional<GrayImage> shot(std::chrono::milliseconds wait,
                                PermissionAsking& asking = ScreenshotPortal::asking());
  // Where this process's asking stands: health says from it whether a dialog is up.
  static PermissionAsking& asking();

  // Why the last call failed, and how it ended.
  const std::string& error() const { return error_; }
  Outcome outcome() const { return outcome_; }

  // Decodes the image file at `path`, cut to `crop` (none when the cut misses the image), and
  // deletes the file whatever it held.
  static std::optional<GrayImage> takeFile(const std::string& path,
                                           const std::optional<ScreenRect>& crop);

 private:
  std::string busAddress_;
  std::string error_;
  Outcome outcome_ = Outcome::failed;
};

}  // namespace lumo
