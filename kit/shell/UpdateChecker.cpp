/*
 * Decides whether a signed manifest offers a version other than the running one. Settings are
 * first reduced to a config; the check then tests that config, fetches, verifies the signature
 * over the raw bytes, records the attempt and only then parses and compares. Each stage that fails
 * ends the check with its own result, so the order decides which result a caller sees.
 */
#include "kit/shell/UpdateChecker.hpp"

#include <exception>

#include "kit/base/Crypto.hpp"

namespace lumo {
namespace {

// Text a URL can be made of: a scheme ("https:"), then no blanks or control characters.
bool formsUrl(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Digits, plus, minus and dot may appear in a scheme but not begin it: "h2:" passes, "2h:"
    // does not.
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      return false;
    }
  }
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a control
    // character without the cast.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A refused attempt is recorded with an empty payload, so unverified bytes stay out of the ledger.
EgressAttempt attempt(bool allowed, const std::string& payload) {
  return {std::nullopt, "update_check", "update-check", allowed, {}, allowed ? payload : ""};
}

}  // namespace

UpdateCheckConfig UpdateCheckConfig::fromDefaults(
    const std::map<std::string, Json>& defaults, const std::optional<std::string>& endpoint,
    const std::optional<std::string>& pinnedPublicKeyBase64) {
  if (const auto it = defaults.find(defaultsEnabledKey); it != defaults.end()) {
    if (!it->second.is_boolean() || !it->second.get<bool>()) return disabledDefault();
  }
  std::optional<std::string> chosen = endpoint;
  // Text that forms no URL is ignored rather than disabling the check: the endpoint passed in
  // stays.
  if (const auto it = defaults.find(defaultsEndpointKey);
      it != defaults.end() && it->second.is_string() && formsUrl(it->second.get<std::string>())) {
    chosen = it->second.get<std::string>();
  }
  return {true, chosen, pinnedPublicKeyBase64};
}

std::string UpdateManifest::toJson() const {
  // The ordered type keeps insertion order; the default one sorts its keys and would put "url"
  // first, changing the signed bytes.
  nlohmann::ordered_json j;
  j["version"] = version;
  j["url"] = url;
  return j.dump();
}

std::optional<UpdateManifest> UpdateManifest::fromJson(std::string_view bytes) {
  const auto json = parseJson(bytes);
  if (!json || !json->is_object()) return std::nullopt;
  const auto version = json->find("version");
  const auto url = json->find("url");
  if (version == json->end() || url == json->end() || !version->is_string() || !url->is_string()) {
    return std::nullopt;
  }
  return UpdateManifest{version->get<std::string>(), url->get<std::string>()};
}

UpdateCheckResult UpdateChecker::check(const std::string& currentVersion,
                                       const UpdateCheckConfig& config, const Ledger& ledger,
                                       const Fetch& fetch) {
  if (!config.enabled) return UpdateDisabled{};
  if (!config.endpoint || !config.pinnedPublicKeyBase64) return UpdateMisconfigured{};
  // The key is decoded and tested before the fetch, so a bad key costs no request.
  const auto key = crypto::base64Decode(*config.pinnedPublicKeyBase64);
  if (!key || !crypto::ed25519IsPublicKey(*key)) return UpdateMisconfigured{};

  Fetched fetched;
  try {
    fetched = fetch(*config.endpoint);
  } catch (const std::exception&) {
    return UpdateFetchFailed{};
  }
  // The exact bytes as fetched: nothing trimmed or parsed before the signature holds.
  const bool verified =
      crypto::ed25519Verify(*key, fetched.manifest, crypto::toBytes(fetched.signature));
  if (ledger) {
    try {
      ledger(attempt(verified, fetched.manifest));
    } catch (const std::exception&) {
      // Recording never decides the check.
    }
  }
  if (!verified) return UpdateBadSignature{};
  const auto manifest = UpdateManifest::fromJson(fetched.manifest);
  // A manifest can be verified, and already recorded as allowed, yet lack a required text; that is
  // reported as a failed fetch.
  if (!manifest) return UpdateFetchFailed{};
  // Versions are compared as text, not ranked: "1.0" and "1.0.0" differ, so either is available to
  // the other.
  if (manifest->version == currentVersion) return UpdateUpToDate{};
  return UpdateAvailable{*manifest};
}

}  // namespace lumo
