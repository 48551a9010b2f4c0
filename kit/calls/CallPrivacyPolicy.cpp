/*
 * Decides what may happen to a call's audio, transcript and facts, and carries out the forgetting
 * of the facts. Raw settings are first parsed into plain config and consent values; the decision
 * functions then take such a config, most of them with the call's space and its cloud policy, and
 * keep no state between calls. Forgetting runs in two steps: one collects what the call left
 * behind into a set, the other passes that set's descriptions to the forget engine.
 */
#include "kit/calls/CallPrivacyPolicy.hpp"

#include <chrono>
#include "kit/base/Text.hpp"

namespace lumo {

using namespace text;

namespace {

std::optional<Json> lookup(const SettingsSnapshot& defaults, const char* key) {
  const auto it = defaults.find(key);
  if (it == defaults.end()) return std::nullopt;
  return it->second;
}

// A value that is missing or not an array gives an empty set. With keepMixed a non-text member is
// skipped, so ["a", 1] gives {"a"}; without it the same list gives nothing, even though "a" was
// already collected. Capture marks are read the first way and consent grants the second, so a
// damaged list neither drops a readable mark nor grants consent.
std::set<std::string> textsOf(const std::optional<Json>& value, bool keepMixed) {
  std::set<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const auto& item : *value) {
    if (item.is_string())
      out.insert(item.get<std::string>());
    else if (!keepMixed)
      return {};
  }
  return out;
}

bool noCapture(const std::optional<std::string>& space, const CallPrivacyConfig& config) {
  return space && config.noCaptureSpaces.count(*space) > 0;
}

}  // namespace

CallPrivacyConfig CallPrivacyConfig::fromDefaults(const SettingsSnapshot& defaults) {
  std::int64_t days = 7;
  // A boolean is turned away before the number conversion, so true leaves the 7 in place.
  if (const auto v = lookup(defaults, retentionDaysKey); v && !v->is_boolean())
    if (const auto n = exactInteger<std::int64_t>(*v); n && *n >= 0) days = *n;
  return {AudioRetention::discardAfterTranscribe, days,
          textsOf(lookup(defaults, noCaptureSpacesKey), true)};
}

CallConsentState CallConsentState::fromDefaults(const SettingsSnapshot& defaults) {
  return {textsOf(lookup(defaults, defaultsKey), false)};
}

std::vector<std::string> CallConsentState::defaultsValue() const {
  return {grantedKeys.begin(), grantedKeys.end()};
}

std::string CallConsentState::key(const std::optional<std::string>& space,
                                  const std::optional<std::string>& contact) {
  std::string out = space ? *space : "unresolved";
  // An empty contact gives the same key as no contact. Lookups match the whole key, so a grant for
  // "acme" does not cover "acme::dana", and revoking "acme" leaves "acme::dana" granted.
  if (contact && !contact->empty()) out += "::" + *contact;
  return out;
}

bool CallConsentState::hasConsent(const std::optional<std::string>& space,
                                  const std::optional<std::string>& contact) const {
  return grantedKeys.count(key(space, contact)) > 0;
}

void CallConsentState::grant(const std::optional<std::string>& space,
                             const std::optional<std::string>& contact) {
  grantedKeys.insert(key(space, contact));
}

void CallConsentState::revoke(const std::optional<std::string>& space,
                              const std::optional<std::string>& contact) {
  grantedKeys.erase(key(space, contact));
}

std::string CallAnnounce::line(CallLanguage language) {
  static const std::string en =
      "Heads up \u2014 Lumo is taking notes on this call and will draft a follow-up after. Let "
      "me know if you'd rather it didn't.";
  static const std::string es =
      "Aviso \u2014 Lumo est\u00e1 tomando notas de esta llamada y armar\u00e1 un seguimiento "
      "despu\u00e9s. Av\u00edsame si prefieres que no lo haga.";
  if (language == CallLanguage::en) return en;
  if (language == CallLanguage::es) return es;
  // Any other language gets both texts, English first, so that either listener can follow.
  return en + "\n" + es;
}

bool CallPrivacyPolicy::mayCapture(const std::optional<std::string>& space, CloudPolicy policy,
                                   const CallPrivacyConfig& config) {
  // Tested before the space, so an on-device-only policy refuses capture even for a call that has
  // no space yet.
  if (policy == CloudPolicy::onDeviceOnly) return false;
  if (!space) return true;
  return !noCapture(space, config);
}

bool CallPrivacyPolicy::mayEgress(const std::optional<std::string>& space, CloudPolicy policy,
                                  const CallPrivacyConfig& config) {
  return mayCapture(space, policy, config);
}

bool CallPrivacyPolicy::mayRetainTranscript(const std::optional<std::string>& space,
                                            CloudPolicy policy, const CallPrivacyConfig& config) {
  // Here the space is tested before the policy, the reverse of mayCapture: a call without a space
  // keeps its transcript even under an on-device-only policy.
  if (!space) return true;
  if (policy == CloudPolicy::onDeviceOnly) return false;
  return !noCapture(space, config);
}

bool CallPrivacyPolicy::shouldPurgeTranscript(TimePoint callEndedAt, TimePoint now,
                                              const CallPrivacyConfig& config) {
  // Without this guard a retention of 0 would make a call purgeable the moment it ended, as its
  // age is then already at least 0.
  if (config.transcriptRetentionDays < 1) return false;
  const double ageDays = std::chrono::duration<double>(now - callEndedAt).count() / 86400.0;
  return ageDays >= static_cast<double>(config.transcriptRetentionDays);
}

bool CallPrivacyPolicy::shouldPurgeAudioNow(bool transcribed, const CallPrivacyConfig& config) {
  return transcribed && config.audioRetention == AudioRetention::discardAfterTranscribe;
}

CallForgetSet CallPrivacyPolicy::forgetThisCall(const CallArtifact& artifact,
                                                const std::optional<std::string>& audioRef) {
  CallForgetSet set;
  set.audioRef = audioRef;
  set.spaceID = artifact.spaceID;
  for (const auto& c : artifact.commitmentsMine)
    set.stagedFactDescriptions.push_back(c.description);
  for (const auto& c : artifact.commitmentsTheirs)
    set.stagedFactDescriptions.push_back(c.description);
  // A transcript counts as present when the call left a summary, fused notes or a commitment, so
  // both commitment lists must be copied before this test.
  set.transcriptPresent = !artifact.summary.empty() || !artifact.fusedNotes.empty() ||
                          !set.stagedFactDescriptions.empty();
  set.draftFollowUpPresent = artifact.draftFollowUp && !artifact.draftFollowUp->empty();
  return set;
}

PurgeReport CallPrivacyPolicy::applyForget(const CallForgetSet& set, const Workspace& workspace,
                                           MemoryStore& store) {
  PurgeReport report;
  // Facts are forgotten within a space, so without one there is nothing to address. Of the set,
  // only the space and the descriptions are used here; the audio reference and the presence flags
  // are not acted on.
  if (!set.spaceID) return report;
  // A blank description would match every memory-note line of the space.
  std::set<std::string> descriptions;
  // The set also collapses repeats, so a description staged twice reaches the engine once.
  // Trimming serves only the test; the text is passed on as it was staged.
  for (const auto& d : set.stagedFactDescriptions)
    if (!trimWhitespace(d).empty()) descriptions.insert(d);
  NoDraftPurge drafts;
  NoEgressSidecarPurge egress;
  for (const auto& d : descriptions) {
    // The try sits inside the loop so that one failing description does not stop those after it.
    try {
      const auto r = ForgetEngine::forget(ForgetFact{*set.spaceID, d}, workspace, store,
                                          std::chrono::system_clock::now(), drafts, egress);
      report.journals += r.journals;
      report.facts += r.facts;
    } catch (const std::exception&) {
    }
  }
  return report;
}

}  // namespace lumo
