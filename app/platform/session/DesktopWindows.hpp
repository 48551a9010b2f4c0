#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// A window's id as its back-end hands it out: opaque to callers, good for asking that
// back-end again. X11 hands a gone window's id to another window (often another process's):
// what is kept for a window is kept for its id and its process together.
using DesktopWindowId = std::uint32_t;

// What the desktop tells about one top-level window. The names that identify its
// application are what DesktopEntryIndex::identify reads: X11 gives WM_CLASS and the GTK
// application id; elsewhere the process's binary and the application's accessible name.
struct DesktopWindow {
  DesktopWindowId id = 0;
  std::optional<int> pid;
  std::optional<std::string> title;  // valid UTF-8
  std::optional<std::string> wmInstance, wmClass;
  std::optional<std::string> gtkApplicationID;
  bool operator==(const DesktopWindow&) const = default;
};

// The desktop's windows: the front window and its process, the titles on screen, and the
// changes between them. One implementation per session kind (X11Desktop, AtSpiDesktop);
// callers take this interface and never ask which one they have. Read on the main thread;
// front() and onScreenTitles() may also be called from a worker.
class DesktopWindows : public QObject {
  Q_OBJECT
 public:
  explicit DesktopWindows(QObject* parent = nullptr) : QObject(parent) {}
  ~DesktopWindows() override = default;

  // False when the desktop could not be reached (no display, no accessibility bus).
  virtual bool isConnected() const = 0;
  virtual std::optional<DesktopWindowId> activeWindow() const = 0;
  // A window that is gone reads as empty (no pid, no title).
  virtual DesktopWindow describe(DesktopWindowId window) const = 0;
  // The active window described; nullopt without one.
  virtual std::optional<DesktopWindow> front() const = 0;
  // Titles of the windows on screen; nullopt when the desktop cannot be read.
  virtual std::optional<std::vector<std::string>> onScreenTitles() const = 0;
  // The applications' top-level windows, described.
  virtual std::vector<DesktopWindow> clientWindows() const = 0;
  virtual std::optional<int> windowPid(DesktopWindowId window) const = 0;
  // Raises and focuses the process's top-most window; false when the desktop offers no
  // way to (or the process shows none).
  virtual bool activateProcess(int pid) const = 0;

 Q_SIGNALS:
  // Another process became active, or the front came back to a window after front() read
  // another one there (what the caller read was not this window's).
  void appSwitched(int pid);
  // The active window changed (also to another window of the same process), moved, was
  // resized or retitled.
  void activeWindowChanged(int pid, const QString& title);
  // The windows on screen may have changed.
  void windowsChanged();
  // The keyboard went to a window the desktop cannot describe (not on the accessibility
  // bus, or the shell's own), or to none: front() reads none until another window is.
  void frontUnknown();
};

}  // namespace lumo
