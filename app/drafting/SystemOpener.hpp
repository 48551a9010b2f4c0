#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/perception/DesktopEntryIndex.hpp"

namespace lumo {

class DesktopWindows;

// The system's openers, each reporting whether it really worked: files through their
// default application and applications by desktop-entry id through GIO (whose launch
// result is real, unlike xdg-open's "started"), running windows brought forward through
// EWMH. Application names are matched as data, never put into a script or a shell.
class SystemOpener {
 public:
  // Index of the installed applications; `desktop` may be null (no display).
  SystemOpener(DesktopEntryIndex index, std::shared_ptr<DesktopWindows> desktop);
  ~SystemOpener();
  SystemOpener(const SystemOpener&) = delete;
  SystemOpener& operator=(const SystemOpener&) = delete;

  bool openFile(const std::string& path);
  // A URI (a web page, a folder) with the desktop's default handler, launched like a file.
  static bool openUri(const std::string& uri);
  // A running window of the application first, else a launch of its desktop entry, else
  // a running window whose WM_CLASS or entry Name is `appName`.
  bool activateApp(const std::optional<std::string>& bundleID,
                   const std::optional<std::string>& appName);
  bool launch(const std::string& desktopID);
  // Asks the window manager to activate the window (as a pager would, so focus-stealing
  // prevention lets it through); true when the window is then active within `waitMs`.
  bool activateWindow(std::uint32_t window, int waitMs = 500);
  // The request alone: false when the desktop offers no way to ask (GNOME on Wayland).
  bool requestActivation(std::uint32_t window);
  // Waits for the window to be the active one, taking the desktop's events (no input)
  // meanwhile when on the main thread; false when `waitMs` passed first. Any thread.
  bool awaitActive(std::uint32_t window, int waitMs);
  std::optional<std::uint32_t> activeWindow() const;
  // The process whose window the compositor itself says has the keyboard, where it tells,
  // whether or not that window is on the accessibility bus (0 for an X client that names no
  // process): sway, for every window; GNOME and KDE, for X clients only (mutter and KWin, as
  // XWayland's window manager, name the active X window). None where it does not tell, when
  // no window has the keyboard (a layer surface, ours among them, holds it) or, on GNOME and
  // KDE, a native one has it.
  std::optional<int> keyboardProcess() const;
  // Whether the window is still one of the window manager's clients.
  bool hasWindow(std::uint32_t window) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
