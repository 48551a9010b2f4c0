#pragma once
#include <mutex>
#include <optional>
#include "kit/model/EgressLedgerKeyResolver.hpp"

namespace lumo {

// Stands in for the keyring in kit tests: holds at most one key, can be made
// unavailable (a locked keyring) or refuse writes, and counts what was asked of it.
class InMemoryKeyStore {
 public:
  std::optional<crypto::Bytes> stored;
  bool unavailable = false;
  bool refuseWrites = false;
  int reads = 0;
  int writes = 0;

  StoredLedgerKey read() {
    std::lock_guard lock(mutex_);
    ++reads;
    if (unavailable) return StoredLedgerKey::unavailable("keyring locked");
    if (!stored) return StoredLedgerKey::notFound();
    return StoredLedgerKey::found(*stored);
  }

  bool write(const crypto::Bytes& key) {
    std::lock_guard lock(mutex_);
    ++writes;
    if (refuseWrites || unavailable) return false;
    stored = key;
    return true;
  }

 private:
  std::mutex mutex_;
};

}  // namespace lumo
