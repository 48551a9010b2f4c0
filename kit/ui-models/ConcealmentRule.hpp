#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Defaults.hpp"
#include "kit/guards/ScreenShareSignal.hpp"
#include "kit/guards/SuppressConcealment.hpp"

namespace lumo {

class Workspace;

// The one answer every surface asks before it draws: an audience (the screen is shared)
// outranks a sealed current space, which outranks a private browser window in front.
// Switched off by "lumo.privacy.liveSuppress" = false.
class ConcealmentRule {
 public:
  // The front window as the window system reports it (on X11 its WM_CLASS name and
  // _NET_WM_NAME) and the accessible names of its application's windows, when read;
  // nullopt when nothing is in front or it cannot be read.
  struct FrontWindow {
    std::string appName;
    std::optional<std::string> title;
    std::vector<std::string> accessibleNames;
  };
  struct Sources {
    const Defaults* defaults = nullptr;
    ScreenShareSignal* screenShare = nullptr;
    const Workspace* workspace = nullptr;
    std::function<std::optional<std::string>()> currentSpace;
    std::function<std::optional<FrontWindow>()> frontWindow;
  };

  explicit ConcealmentRule(Sources sources);

  // Cheapest first: later sources are read only when no stronger reason holds.
  std::optional<SuppressConcealment::Reason> check() const;
  bool liveSuppressEnabled() const;

  static constexpr const char* liveSuppressKey = "lumo.privacy.liveSuppress";

 private:
  bool sharing() const;
  bool sealedSpace() const;
  bool privateWindow() const;

  Sources sources_;
};

}  // namespace lumo
