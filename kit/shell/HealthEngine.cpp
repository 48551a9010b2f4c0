/*
 * Turns one snapshot of facts into four health verdicts, each with a state, a line of detail and,
 * where one exists, a one-click fix. Each check is a chain of early returns, so the first
 * condition that matches wins and the order of the tests is part of the behaviour. The checks
 * share nothing but the snapshot, and its own `now` serves as the clock. The rest maps the enums
 * to text and links, reads a fix action back from its text and counts the issues for the summary
 * line.
 */
#include "kit/shell/HealthEngine.hpp"

#include <algorithm>
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

using Time = HealthSnapshot::Time;

// Whole minutes from `since` to `now`, truncated toward zero (negative for a future moment).
long minutesSince(Time since, Time now) {
  // A gap of 29m59s gives 29 and one of 59s gives 0, so a limit such as 90 still holds at 90m59s
  // and is passed only at 91m.
  return static_cast<long>(std::chrono::duration_cast<std::chrono::minutes>(now - since).count());
}

HealthItem accessibility(const HealthSnapshot& s) {
  // An off-bus browser matters only once access is granted; without the grant the broken verdict
  // below covers every window. No fix is attached, since no fix action restarts a browser.
  if (s.accessibilityGranted && s.browserOffBus) {
    return {HealthCheckID::accessibility, HealthState::degraded, "Accessibility",
            "granted — restart " + *s.browserOffBus +
                ": it started before accessibility was on, so nothing of it is kept",
            std::nullopt};
  }
  if (s.accessibilityGranted) {
    return {HealthCheckID::accessibility, HealthState::ok, "Accessibility",
            "granted — Lumo can see and type", std::nullopt};
  }
  return {HealthCheckID::accessibility, HealthState::broken, "Accessibility",
          "not granted — Lumo is deaf to every window", HealthFixAction::openAccessibilitySettings};
}

HealthItem brain(const HealthSnapshot& s) {
  // First: a locked keyring may also hold the hosted key, so "no key" would mislead.
  if (!s.egressRecorded) {
    return {HealthCheckID::brain, HealthState::degraded, "Brain",
            "waiting — cloud calls wait for the keyring", HealthFixAction::unlockKeyring};
  }
  if (s.providers.empty()) {
    return {HealthCheckID::brain, HealthState::broken, "Brain", "offline — no model key resolves",
            HealthFixAction::setAPIKey};
  }
  // Reached only with at least one provider, so this means a key was found but calls with it fail.
  // Both cases offer the same fix.
  if (s.modelCallsFailing) {
    return {HealthCheckID::brain, HealthState::broken, "Brain",
            "model calls failing — key rejected?", HealthFixAction::setAPIKey};
  }
  return {HealthCheckID::brain, HealthState::ok, "Brain",
          "online via " + text::join(s.providers, ", "), std::nullopt};
}

// Causes that explain a missing write come first: no key, then blinded, then no accessibility.
// Only when none of them holds do the ages of the last write and last activity decide, so a
// deliberate pause is not reported as a capture failure.
HealthItem journal(const HealthSnapshot& s) {
  // Fixes the id and title, so the branches below state only what differs between them.
  auto item = [](HealthState state, std::string detail, std::optional<HealthFixAction> fix) {
    return HealthItem{HealthCheckID::journal, state, "Journal", std::move(detail), fix};
  };
  // Without the key nothing seen is written (never in plain text): broken whatever else holds.
  if (!s.journalSealed) {
    return item(HealthState::broken, "not writing — the keyring gave no key to seal it",
                HealthFixAction::unlockKeyring);
  }
  if (s.blinded) {
    return item(HealthState::degraded, "paused — you blinded Lumo",
                HealthFixAction::resumeWatching);
  }
  if (!s.accessibilityGranted) {
    return item(HealthState::degraded, "stalled — Accessibility is off, nothing to write",
                HealthFixAction::openAccessibilitySettings);
  }
  // No write yet, so the age is taken from launch instead. At 29 minutes this is still warming up,
  // at 30 it turns broken.
  if (!s.lastJournalWriteAt) {
    const long sinceLaunch = minutesSince(s.launchedAt, s.now);
    if (sinceLaunch >= HealthEngine::warmupMinutes) {
      return item(HealthState::broken,
                  "nothing written since launch (" + std::to_string(sinceLaunch) + "m)",
                  HealthFixAction::wakeCapture);
    }
    return item(HealthState::ok, "warming up — first write lands soon", std::nullopt);
  }
  const long w = minutesSince(*s.lastJournalWriteAt, s.now);
  // Zero covers a write seconds ago, and a negative value covers a write stamped later than `now`,
  // as after a clock change. Both read as fresh, so no negative age reaches the text.
  if (w <= 0) return item(HealthState::ok, "writing — last write under a minute ago", std::nullopt);
  if (w <= HealthEngine::staleMinutes) {
    return item(HealthState::ok, "writing — last write " + std::to_string(w) + "m ago",
                std::nullopt);
  }
  // The write is more than 90 whole minutes old here. Activity within the last 10 minutes means
  // there was something to write, hence broken; older or unknown activity may just be an idle
  // desk, hence degraded. An activity time ahead of `now` gives a negative age and counts as
  // recent.
  if (s.lastActivityAt &&
      minutesSince(*s.lastActivityAt, s.now) <= HealthEngine::activityWindowMinutes) {
    return item(HealthState::broken,
                "seeing activity but nothing written for " + std::to_string(w) + "m",
                HealthFixAction::wakeCapture);
  }
  return item(HealthState::degraded, "quiet — no write in " + std::to_string(w) + "m",
              HealthFixAction::wakeCapture);
}

// The switch is tested first, then the microphone, then the model. A denied microphone is
// therefore reported even while the model is missing, because a download alone would not make
// calls audible.
HealthItem callCapture(const HealthSnapshot& s) {
  auto item = [](HealthState state, std::string detail, std::optional<HealthFixAction> fix) {
    return HealthItem{HealthCheckID::callCapture, state, "Call capture", std::move(detail), fix};
  };
  if (!s.callCaptureEnabled) {
    return item(HealthState::degraded, "off — calls won't be transcribed",
                HealthFixAction::enableCallCapture);
  }
  if (s.micPermission == MicPermission::denied) {
    return item(HealthState::broken, "mic access denied — calls come up silent",
                HealthFixAction::openMicrophoneSettings);
  }
  // A model on disk settles the verdict, so a running or failed download is not mentioned then. An
  // undetermined microphone is still ok, as the question comes with the first call.
  if (s.callModelOnDisk) {
    if (s.micPermission == MicPermission::undetermined) {
      return item(HealthState::ok, "armed — the mic will ask on the first call", std::nullopt);
    }
    return item(HealthState::ok, "armed", std::nullopt);
  }
  // A download under way is shown as it goes and offers no second one; a failed one says
  // why and is tried again only when asked.
  if (const auto& download = s.callModelDownload) {
    using Phase = SpeechModelDownload::Phase;
    if (download->phase == Phase::running) {
      return item(HealthState::degraded, download->line(), std::nullopt);
    }
    if (download->phase == Phase::failed) {
      return item(HealthState::degraded, "the model did not download: " + download->failure,
                  HealthFixAction::downloadCallModel);
    }
  }
  // Reached with no download asked for, or with one in a phase other than running or failed.
  return item(HealthState::degraded, "no whisper model on disk yet",
              HealthFixAction::downloadCallModel);
}

}  // namespace

std::string_view toString(HealthState state) {
  switch (state) {
    case HealthState::ok:
      return "ok";
    case HealthState::degraded:
      return "degraded";
    case HealthState::broken:
      return "broken";
  }
  // Reached only by a value outside the enumerators, since every one of them returns above.
  return "ok";
}

std::string_view toString(HealthCheckID id) {
  switch (id) {
    case HealthCheckID::accessibility:
      return "accessibility";
    case HealthCheckID::brain:
      return "brain";
    case HealthCheckID::journal:
      return "journal";
    case HealthCheckID::callCapture:
      return "callCapture";
    case HealthCheckID::automation:
      return "automation";
    case HealthCheckID::desktop:
      return "desktop";
    case HealthCheckID::files:
      return "files";
  }
  return "accessibility";
}

std::string_view toString(MicPermission permission) {
  switch (permission) {
    case MicPermission::granted:
      return "granted";
    case MicPermission::denied:
      return "denied";
    case MicPermission::undetermined:
      return "undetermined";
  }
  return "undetermined";
}

// These strings are also what parseHealthFixAction matches against. Changing one makes a value
// stored under the old text unreadable, and two actions with the same text would both parse as the
// first.
std::string_view toString(HealthFixAction action) {
  switch (action) {
    case HealthFixAction::openAccessibilitySettings:
      return "openAccessibilitySettings";
    case HealthFixAction::openMicrophoneSettings:
      return "openMicrophoneSettings";
    case HealthFixAction::openScreenRecordingSettings:
      return "openScreenRecordingSettings";
    case HealthFixAction::openAutomationSettings:
      return "openAutomationSettings";
    case HealthFixAction::setAPIKey:
      return "setAPIKey";
    case HealthFixAction::resumeWatching:
      return "resumeWatching";
    case HealthFixAction::enableCallCapture:
      return "enableCallCapture";
    case HealthFixAction::wakeCapture:
      return "wakeCapture";
    case HealthFixAction::downloadCallModel:
      return "downloadCallModel";
    case HealthFixAction::unlockKeyring:
      return "unlockKeyring";
    case HealthFixAction::askForKeys:
      return "askForKeys";
  }
  return "";
}

// Searches the action list instead of keeping a second table of names. A new action must be added
// to kAllHealthFixActions as well, or its text won't parse. The match is exact, and text that fits
// no action, the empty string included, gives nullopt.
std::optional<HealthFixAction> parseHealthFixAction(std::string_view raw) {
  for (HealthFixAction action : kAllHealthFixActions) {
    if (toString(action) == raw) return action;
  }
  return std::nullopt;
}

// Wording for the button only. It is not parsed back, so it can change without touching stored
// values.
std::string_view label(HealthFixAction action) {
  switch (action) {
    case HealthFixAction::openAccessibilitySettings:
      return "Turn on Accessibility";
    case HealthFixAction::openMicrophoneSettings:
      return "Allow the microphone";
    case HealthFixAction::openScreenRecordingSettings:
      return "Allow screen recording";
    case HealthFixAction::openAutomationSettings:
      return "Allow Automation";
    case HealthFixAction::setAPIKey:
      return "Set the API key";
    case HealthFixAction::resumeWatching:
      return "Resume watching";
    case HealthFixAction::enableCallCapture:
      return "Turn on call capture";
    case HealthFixAction::wakeCapture:
      return "Nudge capture now";
    case HealthFixAction::downloadCallModel:
      return "Download the model";
    case HealthFixAction::unlockKeyring:
      return "Unlock the keyring";
    case HealthFixAction::askForKeys:
      return "Ask for keys again";
  }
  return "Fix";
}

std::optional<std::string_view> deepLink(HealthFixAction action) {
  switch (action) {
    case HealthFixAction::openAccessibilitySettings:
      return "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    case HealthFixAction::openMicrophoneSettings:
      return "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
    case HealthFixAction::openScreenRecordingSettings:
      return "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
    case HealthFixAction::openAutomationSettings:
      return "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
    // Unlike the other switches this one has a default, so a new settings action gets no link
    // until it is given a case here.
    default:
      return std::nullopt;
  }
}

std::optional<std::string> HealthItem::fixLabel() const {
  if (!fix) return std::nullopt;
  return std::string(label(*fix));
}

// The order is relied on: it matches the first four HealthCheckID values, so an item can be found
// by using its id as an index.
std::vector<HealthItem> HealthEngine::evaluate(const HealthSnapshot& snapshot) {
  return {accessibility(snapshot), brain(snapshot), journal(snapshot), callCapture(snapshot)};
}

// Degraded and broken count the same. An empty list has no issues and so reads as all green.
std::string HealthEngine::summary(const std::vector<HealthItem>& items) {
  const auto issues = std::count_if(items.begin(), items.end(),
                                    [](const HealthItem& i) { return i.state != HealthState::ok; });
  if (issues == 0) return "Health — all green";
  if (issues == 1) return "Health — 1 needs a fix";
  return "Health — " + std::to_string(issues) + " need a fix";
}

}  // namespace lumo
