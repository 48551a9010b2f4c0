/*
 * Infers the start and end of a call from two polled signals: a conferencing app in front and an
 * active input device. The rosters classify application ids, `decide` judges one poll given
 * whether a call is on, and the debouncer keeps that state itself and adds streak counting. The
 * debouncer applies its own conditions and does not go through `decide`.
 */
#include "kit/calls/CallDetection.hpp"

#include <algorithm>

namespace lumo {

const std::set<std::string, std::less<>>& ConferencingApps::native() {
  static const std::set<std::string, std::less<>> ids = {
      "us.zoom.xos", "com.microsoft.teams2", "com.microsoft.teams", "com.cisco.webexmeetingsapp",
      "com.webex.meetingmanager", "com.google.meetup", "com.hnc.Discord",
      "com.tinyspeck.slackmacgap",
      // The same clients on Linux, by desktop-entry id (native packages and Flatpaks).
      "Zoom", "zoom", "us.zoom.Zoom", "teams-for-linux", "slack", "com.slack.Slack", "discord",
      "com.discordapp.Discord"};
  return ids;
}

const std::set<std::string, std::less<>>& ConferencingApps::browsers() {
  static const std::set<std::string, std::less<>> ids = {
      "com.google.Chrome", "com.apple.Safari", "org.mozilla.firefox", "com.microsoft.edgemac",
      "com.brave.Browser", "company.thebrowser.Browser",
      // Linux desktop-entry ids of the same browsers.
      "google-chrome", "google-chrome-stable", "chromium", "chromium-browser",
      "org.chromium.Chromium", "firefox", "firefox-esr", "microsoft-edge", "microsoft-edge-stable",
      "com.microsoft.Edge", "brave-browser"};
  return ids;
}

bool ConferencingApps::isNative(const std::optional<std::string>& bundleID) {
  // An absent id is never native. Matching is exact and case-sensitive, so "US.ZOOM.XOS" is not
  // found.
  return bundleID && native().contains(*bundleID);
}

bool ConferencingApps::isConferencing(const std::optional<std::string>& bundleID) {
  return bundleID && (native().contains(*bundleID) || browsers().contains(*bundleID));
}

namespace CallDetection {

Decision decide(bool conferenceAppFrontmost, bool inputDeviceActive,
                const std::optional<std::string>& callAppBundleID, bool wasInCall) {
  if (conferenceAppFrontmost && inputDeviceActive) {
    // Without an app id there is nothing to report as started, and a call already on must not
    // start twice.
    if (callAppBundleID && !wasInCall) return CallStarted{*callAppBundleID};
    return None{};
  }
  if (wasInCall && !inputDeviceActive) return CallEnded{};
  return None{};
}

}  // namespace CallDetection

// Streaks below 1 are raised to 1, so (0, -4) starts on the first live poll and ends on the first
// released one.
CallDetectorDebounce::CallDetectorDebounce(int startStreak, int endStreak)
    : startStreak_(std::max(startStreak, 1)), endStreak_(std::max(endStreak, 1)) {}

CallDetection::Decision CallDetectorDebounce::step(const CallDetectorInputs& inputs) {
  const bool appInFront = inputs.conferenceAppFrontmost && inputs.callAppBundleID.has_value();
  // Starting needs the app in front, but once in a call the active input alone keeps it live; that
  // is what lets a call outlast a focus switch.
  const bool live = inputs.inputDeviceActive && (wasInCall_ || appInFront);
  if (live) {
    ++liveStreak_;
    idleStreak_ = 0;
    if (appInFront && !wasInCall_ && liveStreak_ >= startStreak_) {
      wasInCall_ = true;
      return CallDetection::CallStarted{*inputs.callAppBundleID};
    }
    return CallDetection::None{};
  }
  // Either kind of poll resets the other's streak, so only consecutive polls count. During a call
  // this branch is reached only with the input released.
  ++idleStreak_;
  liveStreak_ = 0;
  if (wasInCall_ && !inputs.inputDeviceActive && idleStreak_ >= endStreak_) {
    wasInCall_ = false;
    return CallDetection::CallEnded{};
  }
  return CallDetection::None{};
}

}  // namespace lumo
