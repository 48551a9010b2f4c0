/*
 * Runs UpdateChecker::check with lambdas in place of the network and the egress log. A test puts a
 * reply into a Served, calls check, then compares the result, the addresses asked for and the
 * attempts recorded. The fixture pins the public half of a freshly generated key pair, so its
 * helpers can sign replies that verify or fail as needed. The last two tests cover reading the
 * configuration from stored defaults and the form of the built-in key.
 */
#include "kit/shell/UpdateChecker.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/Crypto.hpp"
#include "kit/shell/LumoUpdateManifestKey.hpp"

namespace lumo {
namespace {

const std::string kEndpoint = "https://updates.example.org/updates/manifest.json";

// Both callbacks append here, so each case needs a new Served for its counts to start at zero.
struct Served {
  std::vector<std::string> asked;
  std::vector<EgressAttempt> recorded;
  UpdateChecker::Fetched reply;
  bool fail = false;

  UpdateCheckResult check(const UpdateCheckConfig& config, const std::string& version = "0.1.0") {
    return UpdateChecker::check(
        version, config, [&](const EgressAttempt& a) { recorded.push_back(a); },
        [&](const std::string& url) {
          // Noted before the throw, so a fetch that fails still counts as asked.
          asked.push_back(url);
          if (fail) throw std::runtime_error("offline");
          return reply;
        });
  }
};

class UpdateCheckerTest : public ::testing::Test {
 protected:
  // Must stay declared before config_: members initialise in that order, and config_ encodes this
  // public key.
  crypto::Ed25519KeyPair pair_ = crypto::ed25519Generate();
  UpdateCheckConfig config_{true, kEndpoint, crypto::base64Encode(pair_.publicKey)};

  // Takes the manifest and the signed text separately, so a reply can carry a valid signature over
  // other bytes. The signature travels as raw bytes in a string, not as base64.
  UpdateChecker::Fetched signedBy(const crypto::Bytes& key, const std::string& manifest,
                                  const std::string& signedText) {
    return {manifest, crypto::toString(crypto::ed25519Sign(key, signedText))};
  }
  UpdateChecker::Fetched signedManifest(const std::string& bytes) {
    return signedBy(pair_.privateKey, bytes, bytes);
  }
};

TEST_F(UpdateCheckerTest, NothingIsFetchedWhileDisabledOrMisconfigured) {
  // The second row has a good endpoint and key, so the flag alone decides. The row with a leading
  // space shows that the key is not trimmed, and the last key decodes but gives 16 bytes where
  // Ed25519 needs 32.
  const std::vector<std::pair<UpdateCheckConfig, UpdateCheckResult>> cases = {
      {UpdateCheckConfig::disabledDefault(), UpdateDisabled{}},
      {{false, kEndpoint, config_.pinnedPublicKeyBase64}, UpdateDisabled{}},
      {{true, std::nullopt, config_.pinnedPublicKeyBase64}, UpdateMisconfigured{}},
      {{true, kEndpoint, std::nullopt}, UpdateMisconfigured{}},
      {{true, kEndpoint, "not base64!"}, UpdateMisconfigured{}},
      {{true, kEndpoint, " " + *config_.pinnedPublicKeyBase64}, UpdateMisconfigured{}},
      {{true, kEndpoint, crypto::base64Encode(crypto::Bytes(16, 1))}, UpdateMisconfigured{}},
  };
  for (const auto& [config, expected] : cases) {
    Served served;
    EXPECT_EQ(served.check(config), expected) << config.pinnedPublicKeyBase64.value_or("-");
    EXPECT_TRUE(served.asked.empty());
    EXPECT_TRUE(served.recorded.empty());
  }
}

TEST_F(UpdateCheckerTest, ASignedNewerManifestIsAvailableAndRecordedOnce) {
  const UpdateManifest manifest{"9.9.9", "https://updates.example.org/download"};
  Served served;
  served.reply = signedManifest(manifest.toJson());
  EXPECT_EQ(served.check(config_), UpdateCheckResult(UpdateAvailable{manifest}));
  EXPECT_EQ(served.asked, std::vector<std::string>{kEndpoint});
  // Stops the test on a wrong count, since the next check indexes element 0.
  ASSERT_EQ(served.recorded.size(), 1u);
  EXPECT_EQ(
      served.recorded[0],
      (EgressAttempt{std::nullopt, "update_check", "update-check", true, {}, manifest.toJson()}));
  // Pins the field order and the lack of spaces, which matter because a signature covers exact
  // bytes.
  EXPECT_EQ(manifest.toJson(),
            R"({"version":"9.9.9","url":"https://updates.example.org/download"})");
}

TEST_F(UpdateCheckerTest, SignatureFailuresAreRefusedAndRecordedAsBlocked) {
  const std::string bytes = UpdateManifest{"9.9.9", "https://x.example/d"}.toJson();
  const auto stranger = crypto::ed25519Generate();
  // In order: a signature over other text, one by another key, a newline added after signing, no
  // signature at all, and 63 of the 64 signature bytes.
  const std::vector<UpdateChecker::Fetched> replies = {
      signedBy(pair_.privateKey, bytes, "tampered"),
      signedBy(stranger.privateKey, bytes, bytes),
      {bytes + "\n", signedManifest(bytes).signature},  // not the bytes that were signed
      {"<html>404</html>", ""},
      {bytes, signedManifest(bytes).signature.substr(0, 63)},
  };
  for (const auto& reply : replies) {
    Served served;
    served.reply = reply;
    EXPECT_EQ(served.check(config_), UpdateCheckResult(UpdateBadSignature{}));
    ASSERT_EQ(served.recorded.size(), 1u);
    EXPECT_FALSE(served.recorded[0].allowed);
    EXPECT_TRUE(served.recorded[0].payload.empty());
  }
}

TEST_F(UpdateCheckerTest, FetchFailuresAndUnreadableManifests) {
  Served offline;
  offline.fail = true;
  EXPECT_EQ(offline.check(config_), UpdateCheckResult(UpdateFetchFailed{}));
  EXPECT_TRUE(offline.recorded.empty());

  Served garbled;
  // The signature holds but the url is missing, so the attempt is recorded as allowed although the
  // result is a failure.
  garbled.reply = signedManifest(R"({"version":"9.9.9"})");
  EXPECT_EQ(garbled.check(config_), UpdateCheckResult(UpdateFetchFailed{}));
  ASSERT_EQ(garbled.recorded.size(), 1u);
  EXPECT_TRUE(garbled.recorded[0].allowed);
}

TEST_F(UpdateCheckerTest, TheRunningVersionIsUpToDateAndAnyOtherIsAvailable) {
  Served same;
  same.reply = signedManifest(UpdateManifest{"0.1.0", "u"}.toJson());
  EXPECT_EQ(same.check(config_), UpdateCheckResult(UpdateUpToDate{}));
  EXPECT_EQ(same.recorded.size(), 1u);

  Served older;
  // 0.1 is not taken as equal to 0.1.0, and being no newer does not keep it from being offered.
  older.reply = signedManifest(UpdateManifest{"0.1", "u"}.toJson());
  EXPECT_TRUE(std::holds_alternative<UpdateAvailable>(older.check(config_)));
}

TEST(UpdateCheckConfig, FromDefaults) {
  const std::string key = std::string(LumoUpdateManifestKey::pinnedPublicKeyBase64);
  const UpdateCheckConfig enabled{true, kEndpoint, key};
  struct Case {
    std::map<std::string, Json> defaults;
    UpdateCheckConfig expected;
  };
  // A flag that is present but not the boolean true turns checks off, even 1 or "yes", while an
  // unusable endpoint falls back to the built-in one and leaves checks on.
  const std::vector<Case> cases = {
      {{}, enabled},
      {{{"lumo.updateCheckEnabled", true}}, enabled},
      {{{"lumo.updateCheckEnabled", false}}, UpdateCheckConfig::disabledDefault()},
      {{{"lumo.updateCheckEnabled", "yes"}}, UpdateCheckConfig::disabledDefault()},
      {{{"lumo.updateCheckEnabled", 1}}, UpdateCheckConfig::disabledDefault()},
      {{{"lumo.updateCheckEnabled", true},
        {"lumo.updateCheckEndpoint", "https://mirror.example/m.json"}},
       {true, "https://mirror.example/m.json", key}},
      {{{"lumo.updateCheckEndpoint", 42}}, enabled},
      {{{"lumo.updateCheckEndpoint", "not a url"}}, enabled},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateCheckConfig::fromDefaults(c.defaults, kEndpoint, key), c.expected)
        << Json(c.defaults).dump();
  }
}

TEST(LumoUpdateManifestKey, IsAValidEd25519PublicKey) {
  const auto key = crypto::base64Decode(LumoUpdateManifestKey::pinnedPublicKeyBase64);
  ASSERT_TRUE(key.has_value());
  // 32 key bytes make 11 groups of up to three, at 4 characters each with padding: 44.
  EXPECT_EQ(LumoUpdateManifestKey::pinnedPublicKeyBase64.size(), 44u);
  EXPECT_TRUE(crypto::ed25519IsPublicKey(*key));
}

}  // namespace
}  // namespace lumo
