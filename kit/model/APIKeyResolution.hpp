#pragma once
#include <functional>
#include <optional>
#include <string>
#include "kit/model/Environment.hpp"

namespace lumo {

// A lookup of the hosted-model key in the keyring; nullopt when there is none.
using KeychainLookup = std::function<std::optional<std::string>()>;

// Where the hosted-model key comes from. A release build asks the keyring first and
// falls back to ANTHROPIC_API_KEY; other builds swap the two. An empty text always counts
// as absent, and so does a key holding CR, LF or NUL (it would inject a request header).
struct APIKeyResolution {
  static constexpr bool isReleaseBuild = true;

  static std::optional<std::string> resolve(const EnvironmentMap& env,
                                            const KeychainLookup& keychain, bool isRelease);
};

}  // namespace lumo
