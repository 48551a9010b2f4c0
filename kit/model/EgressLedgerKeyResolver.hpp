#pragma once
#include <functional>
#include <optional>
#include <string>
#include "kit/base/Crypto.hpp"

namespace lumo {

// What the keyring said about the stored egress-ledger key. Only `notFound` is a
// definite absence: a keyring that is locked or unreachable must never lead to a new key,
// or every retained payload sealed under the old one would be lost.
struct StoredLedgerKey {
  enum class Status { found, notFound, unavailable };
  Status status = Status::unavailable;
  crypto::Bytes key;   // set when found
  std::string reason;  // why it is unavailable, for the log
  static StoredLedgerKey found(crypto::Bytes key) { return {Status::found, std::move(key), {}}; }
  static StoredLedgerKey notFound() { return {Status::notFound, {}, {}}; }
  static StoredLedgerKey unavailable(std::string why) {
    return {Status::unavailable, {}, std::move(why)};
  }
};

// Resolves the key that seals the egress ledger's payload sidecars, through two
// process-wide hooks the app installs at launch (keyring account "egress-ledger-key");
// the kit never touches the keyring itself.
class EgressLedgerKeyResolver {
 public:
  using ReadHook = std::function<StoredLedgerKey()>;
  using WriteHook = std::function<bool(const crypto::Bytes&)>;

  static constexpr const char* keychainAccount = "egress-ledger-key";

  static void setKeychainRead(ReadHook hook);  // an empty function uninstalls
  static void setKeychainWrite(WriteHook hook);

  // The stored key when found (no length check). On a definite "not found" (or with no
  // read hook) and a write hook: 32 fresh random bytes, handed to the write hook and
  // returned whatever it answers. Nothing when no write hook is installed, or when the
  // keyring is unavailable (a "privacy:" line says so).
  static std::optional<crypto::Bytes> resolve();
};

}  // namespace lumo
