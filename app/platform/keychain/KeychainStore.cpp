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
    std::lock_guard lock(mutex_);
    loaded_ = true;
    cached_ = text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  return true;
}

std::optional<std::string> KeychainStore::cachedAPIKey() {
  {
    std::lock_guard lock(mutex_);
    if (loaded_) return cached_;
  }
  // Asked without the lock: a keyring waiting on an unlock must not stall other callers.
  const KeyringRead found = keyring_.read(apiKeyAccount);
  std::lock_guard lock(mutex_);
  if (loaded_) return cached_;  // a save landed meanwhile and wins
  switch (found.outcome) {
    case KeyringRead::Outcome::found:
      loaded_ = true;
      if (!found.secret.empty() && text::isValidUtf8(found.secret)) cached_ = found.secret;
      break;
    case KeyringRead::Outcome::notFound:
      loaded_ = true;
      break;
    case KeyringRead::Outcome::unavailable:
      break;  // ask again next time: a locked keyring is not "no key"
  }
  return cached_;
}

}  // namespace lumo
