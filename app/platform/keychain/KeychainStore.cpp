#include "app/platform/keychain/KeychainStore.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

KeychainStore::KeychainStore(Keyring keyring) : keyring_(std::move(keyring)) {}

std::optional<std::string> KeychainStore::read(std::string_view account) const {
  const KeyringRead found = keyring_.read(account);
  if (found.outcome != KeyringRead::Outcome::found) return std::nullopt;
  if (found.secret.empty() || !text::isValidUtf8(found.secret)) return std::nullopt;
  return found.secret;
}

bool KeychainStore::write(std::string_view text, std::string_view account) {
  if (!keyring_.write(account, text)) return false;
  if (account == apiKeyAccount) {
    std::lock_guard lock(cache_->mutex);
    cache_->loaded = true;
    cache_->key = text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  return true;
}

std::optional<std::optional<std::string>> KeychainStore::knownAPIKey() const {
  std::lock_guard lock(cache_->mutex);
  if (!cache_->loaded) return std::nullopt;
  return cache_->key;
}

std::optional<std::string> KeychainStore::cachedAPIKey() {
  Cache& cache = *cache_;
  {
    std::lock_guard lock(cache.mutex);
    if (cache.loaded) return cache.key;
  }
  // Asked without the lock: a keyring waiting on an unlock must not stall other callers.
  const KeyringRead found = keyring_.read(apiKeyAccount);
  std::lock_guard lock(cache.mutex);
  if (cache.loaded) return cache.key;  // a save landed meanwhile and wins
  switch (found.outcome) {
    case KeyringRead::Outcome::found:
      cache.loaded = true;
      if (!found.secret.empty() && text::isValidUtf8(found.secret)) cache.key = found.secret;
      break;
    case KeyringRead::Outcome::notFound:
      cache.loaded = true;
      break;
    case KeyringRead::Outcome::unavailable:
      break;  // ask again next time: a locked keyring is not "no key"
  }
  return cache.key;
}

}  // namespace lumo
