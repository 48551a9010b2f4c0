#pragma once
#include <memory>
#include <optional>
#include <string>

#include "kit/hands/DesktopAccess.hpp"
#include "kit/perception/DesktopEntryIndex.hpp"

namespace lumo {

class DesktopWindows;
class XTestKeys;

// The typist's desktop on Linux: the front window from X11/EWMH, the focused element over
// AT-SPI (AtSpiField, on the accessibility worker, 250 ms per call), keys through XTest
// and the Qt clipboard. Main thread only. Without an X11 front window (a Wayland session)
// there is no front application, so every insert reads "focus moved".
class LinuxDesktopAccess final : public DesktopAccess {
 public:
  LinuxDesktopAccess(std::shared_ptr<DesktopWindows> x11, DesktopEntryIndex entries);
  ~LinuxDesktopAccess() override;

  std::optional<InsertTarget> frontApp() override;
  std::unique_ptr<FocusedElement> focusedElement() override;
  std::unique_ptr<FocusedElement> focusedElementOf(const InsertTarget& target) override;
  // The X input focus must be in the target's window (or a window inside it).
  KeyPost postPaste(const InsertTarget& target) override;
  KeyPost postDelete(const InsertTarget& target) override;
  ClipboardContents clipboard() override;
  void setConcealedClipboard(const std::string& text) override;
  void setClipboard(const ClipboardContents& contents) override;
  // A 50 ms nested event loop that leaves user input queued: the target application's
  // clipboard requests are answered meanwhile, which a sleep would starve.
  void settle() override;

 private:
  std::optional<std::uint32_t> windowOf(const InsertTarget& target);

  std::shared_ptr<DesktopWindows> x11_;
  DesktopEntryIndex entries_;
  std::unique_ptr<XTestKeys> keys_;
};

}  // namespace lumo
