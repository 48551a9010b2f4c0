#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/calls/SpeechModelDownload.hpp"

namespace lumo {

// Degraded: working less than it could, nothing lost. Broken: a feature the operator relies
// on is not working. Only broken checks can pop a card; both count as issues.
enum class HealthState { ok, degraded, broken };
std::string_view toString(HealthState state);

// `automation`, `desktop` and `files` are never produced by the engine: the spreadsheet
// catch, DesktopReach and FileHealth build those items.
enum class HealthCheckID { accessibility, brain, journal, callCapture, automation, desktop, files };
std::string_view toString(HealthCheckID id);

enum class MicPermission { granted, denied, undetermined };
std::string_view toString(MicPermission permission);

// A one-click fix. The raw value is what a menu row stores; the four privacy panes keep
// their settings links as data (the app maps them to this desktop's own settings).
enum class HealthFixAction {
  openAccessibilitySettings,
  openMicrophoneSettings,
  openScreenRecordingSettings,
  openAutomationSettings,
  setAPIKey,
  resumeWatching,
  enableCallCapture,
  wakeCapture,
  downloadCallModel,
  unlockKeyring,
  askForKeys,
};
inline constexpr HealthFixAction kAllHealthFixActions[] = {
    HealthFixAction::openAccessibilitySettings,
    HealthFixAction::openMicrophoneSettings,
    HealthFixAction::openScreenRecordingSettings,
    HealthFixAction::openAutomationSettings,
    HealthFixAction::setAPIKey,
    HealthFixAction::resumeWatching,
    HealthFixAction::enableCallCapture,
    HealthFixAction::wakeCapture,
    HealthFixAction::downloadCallModel,
    HealthFixAction::unlockKeyring,
    HealthFixAction::askForKeys,
};
std::string_view toString(HealthFixAction action);
std::optional<HealthFixAction> parseHealthFixAction(std::string_view raw);
// The button label, never empty.
std::string_view label(HealthFixAction action);
// The settings pane link of the four privacy actions; nullopt for the others.
std::optional<std::string_view> deepLink(HealthFixAction action);

// One verdict.
struct HealthItem {
  HealthCheckID id = HealthCheckID::accessibility;
  HealthState state = HealthState::ok;
  std::string title;
  std::string detail;
  std::optional<HealthFixAction> fix;

  std::optional<std::string> fixLabel() const;
  bool operator==(const HealthItem&) const = default;
};

// The plain facts one evaluation reads, gathered by the app.
struct HealthSnapshot {
  using Time = std::chrono::system_clock::time_point;
  Time now;
  Time launchedAt;
  bool accessibilityGranted = false;
  // A browser in front that is not on the accessibility bus (its name): nothing of it can
  // be told private or not, so nothing of it is kept until it is restarted.
  std::optional<std::string> browserOffBus;
  std::vector<std::string> providers;  // available model providers, in registry order
  bool modelCallsFailing = false;
  // The egress ledger's key is in hand: without it every model call is refused, since
  // what leaves must be recorded.
  bool egressRecorded = true;
  bool blinded = false;
  // The journal key is in hand: without it nothing seen is written.
  bool journalSealed = true;
  std::optional<Time> lastJournalWriteAt;
  std::optional<Time> lastActivityAt;  // end of the attention run still open
  bool callCaptureEnabled = false;
  MicPermission micPermission = MicPermission::undetermined;
  bool callModelOnDisk = false;
  // A speech-model download asked for in this run, as it stands.
  std::optional<SpeechModelDownload> callModelDownload;
};

// Pure: no files, clock or settings, so every verdict reproduces from its snapshot.
struct HealthEngine {
  static constexpr long warmupMinutes = 30;
  static constexpr long staleMinutes = 90;
  static constexpr long activityWindowMinutes = 10;

  // Exactly four items: accessibility, brain, journal, callCapture.
  static std::vector<HealthItem> evaluate(const HealthSnapshot& snapshot);
  // "Health — all green", "Health — 1 needs a fix", "Health — N need a fix".
  static std::string summary(const std::vector<HealthItem>& items);
};

}  // namespace lumo
