#include "app/platform/keyring/DataKeyHooks.hpp"

#include <string>

namespace lumo {

StoredDataKey readDataKey(const Keyring& keyring, std::string_view account) {
  KeyringRead read = keyring.read(account);
  switch (read.outcome) {
    case KeyringRead::Outcome::notFound:
      return StoredDataKey::notFound();
    case KeyringRead::Outcome::unavailable:
      return StoredDataKey::unavailable(read.reason);
    case KeyringRead::Outcome::found:
      break;
  }
  return StoredDataKey::fromBase64(read.secret);
}

bool writeDataKey(const Keyring& keyring, std::string_view account, const crypto::Bytes& key) {
  // Storing replaces an item with the same attributes, so a key that appeared since the
  // read must be kept rather than written over.
  if (keyring.read(account).outcome != KeyringRead::Outcome::notFound) return false;
  return keyring.write(account, crypto::base64Encode(key));
}

void installDataKeyHooks(DataKeyResolver& resolver, const Keyring& keyring) {
  const std::string account = resolver.account();
  resolver.setKeychainRead([keyring, account] { return readDataKey(keyring, account); });
  resolver.setKeychainWrite(
      [keyring, account](const crypto::Bytes& key) { return writeDataKey(keyring, account, key); });
}

}  // namespace lumo
