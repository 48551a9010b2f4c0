#include "kit/model/APIKeyResolution.hpp"

#include <string_view>
#include "kit/base/Log.hpp"

namespace lumo {

namespace {

// A key is sent as a header value: CR, LF or NUL inside it would start another header.
// Such a key (written by another tool, or a botched export) is refused like an absent one.
std::optional<std::string> usable(std::optional<std::string> key, const char* source) {
  if (!key || key->empty()) return std::nullopt;
  if (key->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    log("model",
        std::string("the API key in the ") + source + " holds a line break or NUL; it is not used");
    return std::nullopt;
  }
  return key;
}

std::optional<std::string> fromKeychain(const KeychainLookup& keychain) {
  if (!keychain) return std::nullopt;
  return usable(keychain(), "keyring");
}

std::optional<std::string> fromEnvironment(const EnvironmentMap& env) {
  return usable(lookupEnv(env, kHostedKeyVariable), "environment");
}

}  // namespace

std::optional<std::string> APIKeyResolution::resolve(const EnvironmentMap& env,
                                                     const KeychainLookup& keychain,
                                                     bool isRelease) {
  if (isRelease) {
    if (auto key = fromKeychain(keychain)) return key;
    return fromEnvironment(env);
  }
  if (auto key = fromEnvironment(env)) return key;
  return fromKeychain(keychain);
}

}  // namespace lumo
