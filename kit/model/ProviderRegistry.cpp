/*
 * Turns a context into model providers, wraps each in an EgressGuard and picks one for a feature.
 * The two installed callbacks are process-wide and share one mutex; their getters copy them out
 * under the lock, so a caller runs its copy with the lock released. `available()` takes its
 * context from the process and hands it to the overload that does the building.
 */
#include "kit/model/ProviderRegistry.hpp"

#include <mutex>

#include "kit/model/AnthropicProvider.hpp"
#include "kit/model/OllamaProvider.hpp"

namespace lumo {

namespace {

std::mutex lookupMutex;
KeychainLookup installedLookup;
ModelWaitObserver installedWaitObserver;

std::vector<ModelProviderPtr> rawProviders(const ProviderContext& context) {
  std::vector<ModelProviderPtr> providers;
  if (auto hosted = AnthropicProvider::create(context)) providers.push_back(std::move(hosted));
  const auto ollama = lookupEnv(context.env, "LUMO_OLLAMA");
  if ((ollama && *ollama == "1") || lookupEnv(context.env, "LUMO_OLLAMA_MODEL")) {
    providers.push_back(OllamaProvider::create(context));
  }
  return providers;
}

}  // namespace

void ProviderRegistry::setWaitObserver(ModelWaitObserver observer) {
  std::lock_guard lock(lookupMutex);
  installedWaitObserver = std::move(observer);
}

ModelWaitObserver ProviderRegistry::waitObserver() {
  std::lock_guard lock(lookupMutex);
  return installedWaitObserver;
}

void ProviderRegistry::setAnthropicKeychainFallback(KeychainLookup lookup) {
  std::lock_guard lock(lookupMutex);
  installedLookup = std::move(lookup);
}

KeychainLookup ProviderRegistry::anthropicKeychainFallback() {
  std::lock_guard lock(lookupMutex);
  return installedLookup;
}

GuardedProviders ProviderRegistry::available() { return available(ProviderContext::fromProcess()); }

GuardedProviders ProviderRegistry::available(const ProviderContext& context) {
  GuardedProviders guarded;
  for (auto& provider : rawProviders(context)) {
    // Must be read before the next line moves `provider` away, which leaves it null.
    const bool isCloud = provider->name() != "apple-fm";
    guarded.push_back(std::make_shared<EgressGuard>(std::move(provider), Redactor(), isCloud));
  }
  return guarded;
}

std::shared_ptr<EgressGuard> ProviderRegistry::pickForFeature(const GuardedProviders& providers) {
  // The order of these names decides, not the order of the list: given ollama then anthropic,
  // anthropic is still returned.
  for (const char* wanted : {"anthropic", "apple-fm", "ollama"}) {
    for (const auto& provider : providers) {
      if (provider->name() == wanted) return provider;
    }
  }
  return nullptr;
}

}  // namespace lumo
