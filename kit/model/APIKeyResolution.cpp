#include "kit/model/APIKeyResolution.hpp"

namespace lumo {

namespace {

std::optional<std::string> fromKeychain(const KeychainLookup& keychain) {
  if (!keychain) return std::nullopt;
  auto key = keychain();
  if (!key || key->empty()) return std::nullopt;
  return key;
}

std::optional<std::string> fromEnvironment(const EnvironmentMap& env) {
  auto key = lookupEnv(env, kHostedKeyVariable);
  if (!key || key->empty()) return std::nullopt;
  return key;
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
