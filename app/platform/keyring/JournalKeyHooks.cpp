#include "app/platform/keyring/JournalKeyHooks.hpp"

#include <string>

namespace lumo {

StoredJournalKey readJournalKey(const Keyring& keyring, std::string_view account) {
  KeyringRead read = keyring.read(account);
  switch (read.outcome) {
    case KeyringRead::Outcome::notFound:
      return StoredJournalKey::notFound();
    case KeyringRead::Outcome::unavailable:
      return StoredJournalKey::unavailable(read.reason);
    case KeyringRead::Outcome::found:
      break;
  }
  auto key = crypto::base64Decode(read.secret);
  if (!key) return StoredJournalKey::unavailable("the stored journal key is not Base64 text");
  return StoredJournalKey::found(std::move(*key));
}

bool writeJournalKey(const Keyring& keyring, const crypto::Bytes& key, std::string_view account) {
  if (keyring.read(account).outcome != KeyringRead::Outcome::notFound) return false;
  return keyring.write(account, crypto::base64Encode(key));
}

void installJournalKeyHooks(const Keyring& keyring, std::string_view account) {
  const std::string name(account);
  JournalKeyResolver::setKeychainRead([keyring, name] { return readJournalKey(keyring, name); });
  JournalKeyResolver::setKeychainWrite(
      [keyring, name](const crypto::Bytes& key) { return writeJournalKey(keyring, key, name); });
}

}  // namespace lumo
