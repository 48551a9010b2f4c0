#pragma once
#include <memory>
#include <optional>
#include <string>

#include "kit/hands/DesktopAccess.hpp"
#include "kit/perception/DesktopEntryIndex.hpp"

namespace lumo {

class X11Desktop;
class XTestKeys;

// The typist's desktop on Linux: the front window from X11/EWMH, the focused element over
// AT-SPI (on the accessibility worker, 250 ms per call), keys through XTest and the Qt
// clipboard. Main thread only. Without an X11 front window (a Wayland session) there is
// no front application, so every insert reads "focus moved".
class LinuxDesktopAccess final : public DesktopAccess {
 public:
  LinuxDesktopAccess(std::shared_ptr<X11Desktop> x11, DesktopEntryIndex entries);
  ~LinuxDesktopAccess() override;

  std::optional<InsertTarget> frontApp() override;
  std::unique_ptr<FocusedElement> focusedElement() override;
  bool postPaste() override;
  bool postDelete() override;
  ClipboardContents clipboard() override;
  void setConcealedClipboard(const std::string& text) override;
  void setClipboard(const ClipboardContents& contents) override;
  // A 50 ms nested event loop that leaves user input queued: the target application's
  // clipboard requests are answered meanwhile, which a sleep would starve.
  void settle() override;

  // The AT-SPI element search stops after this many elements of the active window.
  static constexpr std::size_t searchLimit = 2000;

 private:
  std::shared_ptr<X11Desktop> x11_;
  DesktopEntryIndex entries_;
  std::unique_ptr<XTestKeys> keys_;
};

}  // namespace lumo
