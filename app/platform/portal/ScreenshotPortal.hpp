#pragma once
// The screen through the desktop's Screenshot portal, GNOME's only way for an application
// to see other applications' windows on Wayland. The desktop asks the operator once; what
// they answer is kept in its permission store. The portal writes each shot as a file (in
// the Pictures folder, else the home folder): it is read and deleted at once.
#include <chrono>
#include <optional>
#include <string>

#include "kit/sight/GrayImage.hpp"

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

  // The whole screen in gray, cut to `crop` where it lies within the screen, waiting up to
  // `wait`. While the permission is not yet given the desktop shows its dialog, and this
  // waits for the operator's answer however long it takes (or until the dialog closes, or
  // PortalRequest::abandonWaits()). None on refusal, time-out or a shot that does not decode.
  std::optional<GrayImage> capture(const std::optional<ScreenRect>& crop,
                                   std::chrono::milliseconds wait);

  // Why the last call failed.
  const std::string& error() const { return error_; }

  // Decodes the image file at `path`, cut to `crop`, and deletes the file whatever it held.
  static std::optional<GrayImage> takeFile(const std::string& path,
                                           const std::optional<ScreenRect>& crop);

 private:
  std::string busAddress_;
  std::string error_;
};

}  // namespace lumo
