#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Whether the screen is being shared right now, so nothing the assistant shows ends up
// in front of an audience.
class ScreenShareSignal {
 public:
  virtual ~ScreenShareSignal() = default;
  virtual bool isSharing() = 0;
};

// A fixed answer: for tests and for a build without a live detector (made with false, it
// never reports sharing).
class StubScreenShareSignal final : public ScreenShareSignal {
 public:
  explicit StubScreenShareSignal(bool sharing) : sharing(sharing) {}
  bool isSharing() override { return sharing; }

  bool sharing;
};

// The live detector: conferencing apps put a telling phrase in one of their window
// titles while the screen is shared. The titles come from a seam, so the decision runs
// the same under X11 (the EWMH client list) and in tests.
class LiveScreenShareSignal final : public ScreenShareSignal {
 public:
  // The titles of the windows on screen, or nullopt when the window list cannot be read
  // (no X11 access).
  using TitleLister = std::function<std::optional<std::vector<std::string>>()>;

  explicit LiveScreenShareSignal(TitleLister onScreenTitles);

  // False when the list is unavailable; that is said once per process in the log,
  // since concealment then rests on the other two facts alone.
  bool isSharing() override;

  // "is sharing your screen", "you are presenting", "screen sharing", "stop share",
  // "stop presenting".
  static const std::vector<std::string>& sharingMarkers();
  // True when any title, lower-cased, contains a marker.
  static bool titlesShowSharing(const std::vector<std::string>& titles);

 private:
  TitleLister onScreenTitles_;
};

}  // namespace lumo
