#pragma once
#include <memory>
#include <vector>
#include "kit/model/APIKeyResolution.hpp"
#include "kit/model/EgressGuard.hpp"
#include "kit/model/ProviderContext.hpp"

namespace lumo {

using GuardedProviders = std::vector<std::shared_ptr<EgressGuard>>;

// Which model back-ends exist in this process, each handed out inside an EgressGuard so
// no caller reaches one unguarded. Keeps no instances: every call reads the environment
// and the keyring lookup again and builds fresh providers (and a freshly read meter).
struct ProviderRegistry {
  // Installs the keyring lookup of the hosted-model key (the app does this at launch),
  // replacing any earlier one; an empty function clears it.
  static void setAnthropicKeychainFallback(KeychainLookup lookup);
  static KeychainLookup anthropicKeychainFallback();
  // Installs who hears of slow model calls (the app shows a status), replacing any earlier
  // one; an empty function clears it. Providers built afterwards report to it.
  static void setWaitObserver(ModelWaitObserver observer);
  static ModelWaitObserver waitObserver();

  // The hosted provider when a key resolves, then the local server when LUMO_OLLAMA is
  // exactly "1" or LUMO_OLLAMA_MODEL is present (even empty). Every provider not named
  // "apple-fm" counts as cloud egress. May be empty; never fails.
  static GuardedProviders available();
  static GuardedProviders available(const ProviderContext& context);

  // What a feature uses: the hosted provider ("anthropic") first, else the on-device one:
  // "apple-fm" on macOS, the local model server ("ollama") on Linux; else none (the
  // feature then writes its local text). Each stays inside its EgressGuard, so sealed
  // spaces are refused and every attempt reaches the egress ledger. `isAvailable` is not
  // consulted.
  static std::shared_ptr<EgressGuard> pickForFeature(const GuardedProviders& providers);
};

}  // namespace lumo
