/*
 * Decides from window titles whether a screen share is running. Each call asks the injected lister
 * for titles and matches them against a fixed phrase list; without a list the answer is not
 * sharing.
 */
#include "kit/guards/ScreenShareSignal.hpp"

#include <atomic>
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

LiveScreenShareSignal::LiveScreenShareSignal(TitleLister onScreenTitles)
    : onScreenTitles_(std::move(onScreenTitles)) {}

const std::vector<std::string>& LiveScreenShareSignal::sharingMarkers() {
  static const std::vector<std::string> markers = {"is sharing your screen", "you are presenting",
                                                   "screen sharing", "stop share",
                                                   "stop presenting"};
  return markers;
}

bool LiveScreenShareSignal::titlesShowSharing(const std::vector<std::string>& titles) {
  for (const auto& title : titles) {
    const std::string lower = text::toLower(title);
    if (lower.empty()) continue;
    for (const auto& marker : sharingMarkers()) {
      if (text::contains(lower, marker)) return true;
    }
  }
  return false;
}

bool LiveScreenShareSignal::isSharing() {
  // Shared by all detectors in the process, so a second instance stays quiet too. The exchange
  // returns the old value, so of several racing threads one alone logs.
  static std::atomic<bool> loggedUnavailable{false};
  std::optional<std::vector<std::string>> titles;
  // Calling an empty std::function throws, so an absent lister leaves titles at nullopt instead.
  if (onScreenTitles_) titles = onScreenTitles_();
  if (!titles) {
    if (!loggedUnavailable.exchange(true)) {
      log("privacy",
          "screen-share detection inactive — the window list is unavailable (honest fallback: "
          "never conceals on this signal; sealed-space/private-window concealment is "
          "unaffected)");
    }
    return false;
  }
  return titlesShowSharing(*titles);
}

}  // namespace lumo
