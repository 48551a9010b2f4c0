#pragma once
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/platform/session/DesktopWindows.hpp"

typedef struct _AtspiAccessible AtspiAccessible;

namespace lumo {

// The desktop as the accessibility bus shows it, for sessions where no window list is
// open to clients (Wayland): the front window is the applications' top-level frame in the
// active state, its process is the application's, its names are the process's binary and
// the application's accessible name. An application that is not on the bus has no
// windows here, so a front window of its reads as none (unknown), never as a guess. This
// process's own windows are left out.
//
// The worker listens for window activation, titles and applications coming and going,
// reads the frames again, and hands the result to the main thread, which emits the
// changes. Reads answer from the last frames read, so they are cheap on any thread.
class AtSpiDesktop final : public DesktopWindows {
  Q_OBJECT
 public:
  // `swaySocket`: the compositor's IPC socket when it is sway (activateProcess asks it);
  // empty elsewhere.
  explicit AtSpiDesktop(std::string swaySocket = {}, QObject* parent = nullptr,
                        AtSpiWorker& worker = AtSpiWorker::shared());
  ~AtSpiDesktop() override;

  bool isConnected() const override;
  std::optional<DesktopWindowId> activeWindow() const override;
  DesktopWindow describe(DesktopWindowId window) const override;
  std::optional<DesktopWindow> front() const override;
  // The titles of the frames on screen, of every application on the bus.
  std::optional<std::vector<std::string>> onScreenTitles() const override;
  std::vector<DesktopWindow> clientWindows() const override;
  std::optional<int> windowPid(DesktopWindowId window) const override;
  // Only sway lets a client focus another's window (through its IPC); false elsewhere.
  bool activateProcess(int pid) const override;

  // One top-level frame as read from the bus.
  struct Frame {
    std::string key;  // the frame's bus name and object path
    DesktopWindow window;
    bool active = false;  // the one frame in front, of those the toolkits mark active
    bool marked = false;  // marked active by its toolkit
    // In front with no title of its own, and XWayland has not named it yet (an X client's
    // toolkit may leave its frames unnamed on the bus); `xSilent` when XWayland did not
    // answer at all (loaded, or stopped).
    bool awaitsXName = false, xSilent = false;
    bool operator==(const Frame&) const = default;
  };
  struct State;  // shared with the listener on the worker thread

  // A frame's id, the same one the desktop hands out for it. Worker thread only.
  static DesktopWindowId frameId(AtspiAccessible* frame);
  // The id of the process's frame titled `title` (a compositor's title may carry a suffix
  // the frame's name lacks), the one in front first; with no title, the process's only
  // frame. What a capture back-end that names windows its own way (sway's containers,
  // KWin's ids) hands on, so the window read is found again. None when no frame matches.
  // Any thread.
  static std::optional<DesktopWindowId> frameOf(int pid, const std::optional<std::string>& title);
  // The desktop's own shell, by its binary or accessible name.
  static bool isShell(const std::optional<std::string>& name);

  // Main thread: takes the frames the worker read and emits what changed.
  void apply(const std::vector<Frame>& frames);

 private:
  // The state every instance on `worker` reads, made (and its first read done) by the first.
  static std::shared_ptr<State> shared(AtSpiWorker& worker);
  static std::mutex& registryMutex();
  // The front window by the frames and, on sway, by what has the keyboard.
  std::optional<DesktopWindow> frontOf(const std::vector<Frame>& frames) const;
  void followSwayFocus();
  void readSwayFocus();
  void report();
  // While sway names a process with the keyboard that no frame of shows active, or the
  // front frame still awaits its name from XWayland, reads sway's focus and the frames
  // again, backing off, kRereads times at most.
  void readAgainWhileUnsure();

  AtSpiWorker& worker_;
  std::string swaySocket_;
  std::shared_ptr<State> state_;
  // Main thread: the last front window reported, and the titles on screen.
  std::optional<DesktopWindow> reported_;
  std::vector<std::string> titles_;
  std::vector<Frame> applied_;
  // The front is unknown only once it has stayed so for a moment: between two windows
  // neither reads active for a few events.
  QTimer unknownTimer_;
  // Sway's answer to what has the keyboard: kNoSway without one; a pid (0: unknown); or
  // kNoWindow. Written on the main thread, read on any.
  static constexpr int kNoSway = -1, kNoWindow = -2;
  std::atomic<int> swayFocus_{kNoSway};
  // Main thread: the reads made since sway last named another process, and the next one.
  QTimer reread_;
  int rereads_ = 0;
  // A silent XWayland is asked for longer: a loaded one answers late, not never.
  static constexpr int kRereads = 8, kRereadsWhileXSilent = 40;
  static constexpr std::chrono::milliseconds kRereadFirst{100}, kRereadMost{2000};
  struct SwayEvents;
  std::unique_ptr<SwayEvents> swayEvents_;
};

}  // namespace lumo
