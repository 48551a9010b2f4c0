#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Whether a card, toast or the takeover may render: every surface asks just before it
// draws and draws nothing when a reason comes back.
struct SuppressConcealment {
  // Declared in this order; the precedence is screen share, sealed space, private window.
  enum class Reason { screenShare, privateWindow, sealedSpace };

  static std::optional<Reason> reason(bool isSharing, bool isPrivateWindow, bool spaceIsSealed);
  static bool shouldConceal(bool isSharing, bool isPrivateWindow, bool spaceIsSealed);
};

// "screen is being shared", "private window", "sealed space": printed in the log line of
// each concealed surface.
std::string toString(SuppressConcealment::Reason reason);
std::optional<SuppressConcealment::Reason> concealmentReasonFromRawValue(std::string_view raw);

}  // namespace lumo
