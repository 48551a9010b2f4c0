#pragma once
#include <string_view>
#include "app/platform/keyring/Keyring.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/perception/JournalKeyResolver.hpp"

namespace lumo {

inline constexpr std::string_view kJournalKeyAccount = "journal-encryption-key";

// The journal key as the keyring holds it (Base64 text). A stored item that is not
// Base64 reads as unavailable, not as missing: it is never replaced by a new key.
StoredJournalKey readJournalKey(const Keyring& keyring,
                                std::string_view account = kJournalKeyAccount);
// Stores a freshly minted key as Base64 text, only after checking again that no key is
// stored (another process may have minted one meanwhile). True when it was stored.
bool writeJournalKey(const Keyring& keyring, const crypto::Bytes& key,
                     std::string_view account = kJournalKeyAccount);
// Installs both as JournalKeyResolver's hooks.
void installJournalKeyHooks(const Keyring& keyring,
                            std::string_view account = kJournalKeyAccount);

}  // namespace lumo
