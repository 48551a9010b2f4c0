/*
 * Checks how call privacy settings are parsed, what the policy decides for each listed mix of
 * space and cloud policy, and how consent keys behave. The last test runs a forget from artifact
 * to disk, using a real memory store and workspace in a temporary directory. The decision tests
 * need no such setup, because the policy functions work on their arguments alone.
 */
#include "kit/calls/CallPrivacyPolicy.hpp"

#include <gtest/gtest.h>
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

using namespace std::chrono_literals;

TEST(CallPrivacyConfig, ReadsTheSettingsLikeTheyAreMeant) {
  struct Case {
    const char* name;
    std::optional<Json> days;
    std::int64_t expected;
  };
  // Unusable values fall back to 7, while 0 must survive as itself because it means no expiry. The
  // whole float 14.0 is accepted but 7.5 is not rounded, and 1e12 shows that the value is not
  // squeezed into 32 bits.
  const std::vector<Case> cases = {
      {"absent", std::nullopt, 7}, {"text", Json("forever"), 7},
      {"negative", Json(-3), 7},   {"boolean", Json(true), 7},
      {"fraction", Json(7.5), 7},  {"whole float", Json(14.0), 14},
      {"zero", Json(0), 0},        {"huge", Json(1e12), 1000000000000},
  };
  for (const auto& c : cases) {
    SettingsSnapshot settings;
    // The absent case leaves the key out of the snapshot altogether, rather than storing a null
    // under it.
    if (c.days) settings[CallPrivacyConfig::retentionDaysKey] = *c.days;
    const auto config = CallPrivacyConfig::fromDefaults(settings);
    EXPECT_EQ(config.transcriptRetentionDays, c.expected) << c.name;
    EXPECT_EQ(config.audioRetention, AudioRetention::discardAfterTranscribe);
  }
  // A stray member keeps the texts of the list: a mark is never dropped by it.
  const auto mixed = CallPrivacyConfig::fromDefaults(
      {{CallPrivacyConfig::noCaptureSpacesKey, Json::parse(R"(["a", 1, "a", "b"])")}});
  EXPECT_EQ(mixed.noCaptureSpaces, (std::set<std::string>{"a", "b"}));
  // A bare text is not a list of one: "a" outside an array marks no space.
  EXPECT_TRUE(CallPrivacyConfig::fromDefaults({{CallPrivacyConfig::noCaptureSpacesKey, Json("a")}})
                  .noCaptureSpaces.empty());
}

TEST(CallPrivacyPolicy, DecisionTable) {
  // One space is sealed by the config's mark rather than by its policy, so the table can tell the
  // two reasons for refusal apart.
  const CallPrivacyConfig config{AudioRetention::discardAfterTranscribe, 7, {"sealed-by-mark"}};
  struct Case {
    std::optional<std::string> space;
    CloudPolicy policy;
    bool egress, retain;
  };
  // The egress column also serves for capture, since both must agree. The first row is the one
  // where the answers part in favour of retaining: no space with on-device-only refuses capture
  // and egress but keeps the transcript. "sealed-by-mark" is refused throughout even with cloudOK,
  // so a mark outranks a permissive policy.
  const std::vector<Case> cases = {
      {std::nullopt, CloudPolicy::onDeviceOnly, false, true},
      {std::nullopt, CloudPolicy::redacted, true, true},
      {"acme", CloudPolicy::onDeviceOnly, false, false},
      {"sealed-by-mark", CloudPolicy::cloudOK, false, false},
      {"acme", CloudPolicy::cloudOK, true, true},
      {"acme", CloudPolicy::redacted, true, true},
  };
  for (const auto& c : cases) {
    const auto label = c.space.value_or("<none>");
    EXPECT_EQ(CallPrivacyPolicy::mayEgress(c.space, c.policy, config), c.egress) << label;
    EXPECT_EQ(CallPrivacyPolicy::mayCapture(c.space, c.policy, config), c.egress) << label;
    EXPECT_EQ(CallPrivacyPolicy::mayRetainTranscript(c.space, c.policy, config), c.retain) << label;
  }

  const auto now = *parseIso("2026-07-10T00:00:00Z");
  // Against a retention of 7 days: 259200 s is 3 days and stays, 604800 s is exactly 7 days and
  // goes, which pins the limit as inclusive. The third call ends 7 days after now, so its age is
  // -7 and it stays.
  EXPECT_FALSE(CallPrivacyPolicy::shouldPurgeTranscript(now - 259200s, now, config));
  EXPECT_TRUE(CallPrivacyPolicy::shouldPurgeTranscript(now - 604800s, now, config));
  EXPECT_FALSE(CallPrivacyPolicy::shouldPurgeTranscript(now + 604800s, now, config));
  const CallPrivacyConfig forever{AudioRetention::keep, 0, {}};
  EXPECT_FALSE(CallPrivacyPolicy::shouldPurgeTranscript(now - 365 * 86400s, now, forever));
  // Audio goes only when both conditions hold: it has been transcribed, and the config says
  // discard. The last check has the transcription but a config that keeps audio.
  EXPECT_FALSE(CallPrivacyPolicy::shouldPurgeAudioNow(false, config));
  EXPECT_TRUE(CallPrivacyPolicy::shouldPurgeAudioNow(true, config));
  EXPECT_FALSE(CallPrivacyPolicy::shouldPurgeAudioNow(true, forever));
}

TEST(CallPrivacyPolicy, HeadsUpAndConsent) {
  EXPECT_EQ(CallAnnounce::line(CallLanguage::en).find("Aviso"), std::string::npos);
  EXPECT_EQ(CallAnnounce::line(CallLanguage::es).find("Heads up"), std::string::npos);
  EXPECT_EQ(CallAnnounce::line(CallLanguage::mixed),
            CallAnnounce::line(CallLanguage::en) + "\n" + CallAnnounce::line(CallLanguage::es));
  // An unknown language must get the bilingual line too, not a default of one language.
  EXPECT_EQ(CallAnnounce::line(CallLanguage::unknown), CallAnnounce::line(CallLanguage::mixed));

  CallConsentState state;
  EXPECT_FALSE(state.hasConsent("acme", std::nullopt));
  state.grant("acme", std::nullopt);
  state.grant("acme", "dana");
  // The empty contact finds the grant made with no contact, since both give the key "acme".
  EXPECT_TRUE(state.hasConsent("acme", ""));
  EXPECT_TRUE(state.hasConsent("acme", "dana"));
  EXPECT_FALSE(state.hasConsent("acme", "lee"));
  EXPECT_FALSE(state.hasConsent("other", std::nullopt));
  // Storing and reading back must give an equal state: the grants go out as a list of texts, which
  // the strict reading accepts whole.
  const auto restored = CallConsentState::fromDefaults(
      {{CallConsentState::defaultsKey, Json(state.defaultsValue())}});
  EXPECT_EQ(restored, state);
  state.revoke("acme", std::nullopt);
  EXPECT_EQ(state.grantedKeys, std::set<std::string>{"acme::dana"});
  EXPECT_EQ(CallConsentState::key(std::nullopt, "x"), "unresolved::x");
  // One member that is not text voids the whole list, so "a" is not granted either. The no-capture
  // list, by contrast, keeps its texts in the same situation.
  EXPECT_TRUE(
      CallConsentState::fromDefaults({{CallConsentState::defaultsKey, Json::parse(R"(["a", 1])")}})
          .grantedKeys.empty());
}

StoredCommitment owed(std::string d, std::string direction) {
  StoredCommitment c;
  c.description = std::move(d);
  c.direction = std::move(direction);
  c.sourceFile = "journal:2026-07-10";
  return c;
}

TEST(CallPrivacyPolicy, ForgetTheCallsFactsOnly) {
  // The same commitment appears twice on purpose: collecting keeps both copies in order, and only
  // applying the forget reduces them to one.
  CallArtifact a{"acme",
                 "Acme",
                 {owed("send deck", "i_owe"), owed("send deck", "i_owe")},
                 {owed("sign SOW", "they_owe")}};
  a.draftFollowUp = "Hi";
  const auto set = CallPrivacyPolicy::forgetThisCall(a, "audio-1");
  EXPECT_FALSE(set.isEmpty());
  EXPECT_EQ(set.stagedFactDescriptions,
            (std::vector<std::string>{"send deck", "send deck", "sign SOW"}));
  EXPECT_TRUE(set.transcriptPresent && set.draftFollowUpPresent);
  EXPECT_EQ(set.audioRef, "audio-1");
  // An artifact with nothing in it and no audio reference must give an empty set.
  EXPECT_TRUE(CallPrivacyPolicy::forgetThisCall(CallArtifact{}, std::nullopt).isEmpty());

  test::TempDir temp;
  Workspace workspace(temp.path());
  workspace.scaffold("tester");
  workspace.ensureSpace("acme", "Acme", "project", CloudPolicy::redacted);
  FileMemoryStore store(workspace);
  // The store gets one commitment the call never staged, so the test can show that forgetting does
  // not spread through the rest of the space.
  store.addCommitments("acme", {owed("send deck", "i_owe"), owed("sign SOW", "they_owe"),
                                owed("unrelated", "i_owe")});
  const std::filesystem::path memory = workspace.spaceDir("acme") / "MEMORY.md";
  // The person's own note holds the words of a call's fact: only the fact's line goes.
  writeFileAtomically(
      memory, "# Memory\n- prefers email\n- send deck soon\n- you owe: send deck ⟨confirmed⟩\n");

  // The set now has five descriptions: "send deck" twice, "sign SOW", and two blanks. Two distinct
  // ones reach the engine, and the blanks must not wipe the notes.
  auto withBlank = set;
  withBlank.stagedFactDescriptions.push_back("");
  withBlank.stagedFactDescriptions.push_back("  ");
  const auto report = CallPrivacyPolicy::applyForget(withBlank, workspace, store);
  EXPECT_EQ(report.facts, 3);  // two stored commitments and one note line
  const auto left = store.commitments("acme");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].description, "unrelated");
  EXPECT_EQ(readFile(memory), "# Memory\n- prefers email\n- send deck soon\n");

  // A set without a space leaves the report at its default and reaches neither the workspace nor
  // the store.
  EXPECT_EQ(CallPrivacyPolicy::applyForget(CallForgetSet{}, workspace, store), PurgeReport{});
}

}  // namespace
}  // namespace lumo
