#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"
#include "kit/calls/CallArtifact.hpp"
#include "kit/drafting/CallLanguage.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/privacy/ForgetEngine.hpp"

namespace lumo {

// What happens to a call's raw audio.
enum class AudioRetention { discardAfterTranscribe, keep };

// The settings as a snapshot of "lumo.*" keys, read afresh by each caller.
using SettingsSnapshot = std::map<std::string, Json>;

// The call privacy settings.
struct CallPrivacyConfig {
  static constexpr const char* retentionDaysKey = "lumo.call.retentionDays";
  static constexpr const char* noCaptureSpacesKey = "lumo.call.noCaptureSpaces";

  AudioRetention audioRetention;
  std::int64_t transcriptRetentionDays;  // 0 keeps transcripts forever
  std::set<std::string> noCaptureSpaces;

  // Retention: a non-negative integer, else 7. No-capture spaces: the texts of the list
  // (other members are skipped, so one stray value never drops every mark).
  static CallPrivacyConfig fromDefaults(const SettingsSnapshot& defaults);

  bool operator==(const CallPrivacyConfig&) const = default;
};

// Consent grants per space and per contact. Nothing in the app consults them.
struct CallConsentState {
  static constexpr const char* defaultsKey = "lumo.call.consent";

  std::set<std::string> grantedKeys;

  static CallConsentState fromDefaults(const SettingsSnapshot& defaults);
  // The grants sorted, as a host stores them.
  std::vector<std::string> defaultsValue() const;
  // "<space or unresolved>" and "::<contact>" for a non-empty contact.
  static std::string key(const std::optional<std::string>& space,
                         const std::optional<std::string>& contact);
  bool hasConsent(const std::optional<std::string>& space,
                  const std::optional<std::string>& contact) const;
  void grant(const std::optional<std::string>& space, const std::optional<std::string>& contact);
  void revoke(const std::optional<std::string>& space, const std::optional<std::string>& contact);

  bool operator==(const CallConsentState&) const = default;
};

// What one call left behind, and what forgetting it must reach.
struct CallForgetSet {
  std::optional<std::string> audioRef;
  bool transcriptPresent = false;
  std::optional<std::string> spaceID;
  std::vector<std::string> stagedFactDescriptions;  // the operator's first
  bool draftFollowUpPresent = false;

  bool isEmpty() const {
    return !audioRef && !transcriptPresent && !draftFollowUpPresent &&
           stagedFactDescriptions.empty();
  }
  bool operator==(const CallForgetSet&) const = default;
};

// The heads-up line that tells the other party notes are being taken.
struct CallAnnounce {
  static std::string line(CallLanguage language);
};

struct CallPrivacyPolicy {
  static bool mayCapture(const std::optional<std::string>& space, CloudPolicy policy,
                         const CallPrivacyConfig& config);
  static bool mayEgress(const std::optional<std::string>& space, CloudPolicy policy,
                        const CallPrivacyConfig& config);
  static bool mayRetainTranscript(const std::optional<std::string>& space, CloudPolicy policy,
                                  const CallPrivacyConfig& config);
  // Age (fractional days since the end) at least the retention days; never with 0 days.
  static bool shouldPurgeTranscript(TimePoint callEndedAt, TimePoint now,
                                    const CallPrivacyConfig& config);
  static bool shouldPurgeAudioNow(bool transcribed, const CallPrivacyConfig& config);

  static CallForgetSet forgetThisCall(const CallArtifact& artifact,
                                      const std::optional<std::string>& audioRef);
  // Forgets each distinct, non-blank staged description in the call's space through the
  // forget engine. Never throws; a description whose forgetting fails counts nothing.
  static PurgeReport applyForget(const CallForgetSet& set, const Workspace& workspace,
                                 MemoryStore& store);
};

}  // namespace lumo
