#pragma once
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace lumo {

// The conferencing applications a call is inferred from. Browsers count because calls run in
// tabs; nothing here looks at the tab.
struct ConferencingApps {
  static const std::set<std::string, std::less<>>& native();
  static const std::set<std::string, std::less<>>& browsers();
  static bool isNative(const std::optional<std::string>& bundleID);
  static bool isConferencing(const std::optional<std::string>& bundleID);
};

// One poll of the two signals.
struct CallDetectorInputs {
  bool conferenceAppFrontmost = false;
  bool inputDeviceActive = false;
  std::optional<std::string> callAppBundleID;  // only when a conferencing app is in front
  bool operator==(const CallDetectorInputs&) const = default;
};

namespace CallDetection {

struct CallStarted {
  std::string app;
  bool operator==(const CallStarted&) const = default;
};
struct CallEnded {
  bool operator==(const CallEnded&) const = default;
};
struct None {
  bool operator==(const None&) const = default;
};
using Decision = std::variant<CallStarted, CallEnded, None>;

// The undebounced rule: losing the front alone never ends a call, only a released input.
Decision decide(bool conferenceAppFrontmost, bool inputDeviceActive,
                const std::optional<std::string>& callAppBundleID, bool wasInCall);

}  // namespace CallDetection

// Turns polls into at most one start and one end per call: a start after `startStreak`
// consecutive live polls, an end after `endStreak` consecutive polls with the input released,
// surviving focus switches and short drops. A plain value stepped from one place.
class CallDetectorDebounce {
 public:
  CallDetectorDebounce(int startStreak, int endStreak);
  CallDetection::Decision step(const CallDetectorInputs& inputs);
  bool inCall() const { return wasInCall_; }
  int startStreak() const { return startStreak_; }
  int endStreak() const { return endStreak_; }

 private:
  int startStreak_, endStreak_;
  bool wasInCall_ = false;
  int liveStreak_ = 0, idleStreak_ = 0;
};

}  // namespace lumo
