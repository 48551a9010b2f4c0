#pragma once
#include <string_view>
#include "app/platform/keyring/Keyring.hpp"
#include "kit/base/DataKeyResolver.hpp"

namespace lumo {

// A data key as the keyring holds it: Base64 text in the item of the key's account. An
// item that is not Base64 reads as unavailable, not as missing, so it is never replaced.
StoredDataKey readDataKey(const Keyring& keyring, std::string_view account);
// Stores a freshly minted key as Base64 text, only after checking again that no item is
// there (another process may have minted one meanwhile). True when it was stored.
bool writeDataKey(const Keyring& keyring, std::string_view account, const crypto::Bytes& key);
// Installs both as the resolver's hooks, over the item of the resolver's account:
// `installDataKeyHooks(JournalKeyResolver::resolver(), keyring)` at launch, and the same
// for EgressLedgerKeyResolver.
void installDataKeyHooks(DataKeyResolver& resolver, const Keyring& keyring);

}  // namespace lumo
