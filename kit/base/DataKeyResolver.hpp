#pragma once
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include "kit/base/Crypto.hpp"

namespace lumo {

// What the keyring said about a stored data key. Only `notFound` is a definite absence;
// `unavailable` (no keyring service, a locked keyring, a bus error, an item that does not
// hold a usable key) must never lead to a new key, or everything sealed under the stored
// one would become unreadable.
struct StoredDataKey {
  enum class Status { found, notFound, unavailable };
  Status status = Status::unavailable;
  crypto::Bytes key;   // set when found
  std::string reason;  // why it is unavailable, for the log

  static StoredDataKey found(crypto::Bytes key) { return {Status::found, std::move(key), {}}; }
  static StoredDataKey notFound() { return {Status::notFound, {}, {}}; }
  static StoredDataKey unavailable(std::string why) {
    return {Status::unavailable, {}, std::move(why)};
  }
  // The keyring keeps a key as standard Base64 text; anything else reads as unavailable.
  static StoredDataKey fromBase64(std::string_view text);
};

// Resolves one 256-bit data key kept in the keyring under one account, through a read
// and a write hook the app installs at launch; the kit never touches the keyring itself.
class DataKeyResolver {
 public:
  using ReadHook = std::function<StoredDataKey()>;
  using WriteHook = std::function<bool(const crypto::Bytes&)>;

  // `label` names the key in log lines ("journal key"); `withoutKey` says what the
  // operator loses while there is none ("nothing seen is journaled until there is one").
  DataKeyResolver(std::string account, std::string label, std::string withoutKey);
  DataKeyResolver(const DataKeyResolver&) = delete;
  DataKeyResolver& operator=(const DataKeyResolver&) = delete;

  const std::string& account() const { return account_; }

  void setKeychainRead(ReadHook hook);  // an empty function uninstalls
  void setKeychainWrite(WriteHook hook);
  bool hasKeychainRead() const;
  bool hasKeychainWrite() const;

  // The stored key when found and 16, 24 or 32 bytes long. On a definite "not found" (or
  // with no read hook) and a write hook: 32 fresh random bytes, minted under a lock this
  // user's processes share and returned only when the hook stored them; when the keyring
  // then holds another key (a process without the lock stored one), that one. Nothing otherwise: no
  // write hook, a keyring that is unavailable, a stored item that is not a usable key, or a key
  // that could not be minted or stored; all but the first log one "privacy:" line.
  // Without `mayMint` it only reads: storing a key may raise a keyring prompt (a locked
  // default collection), which the operator is asked at most once per launch or fix.
  std::optional<crypto::Bytes> resolve(bool mayMint = true) const;

 private:
  std::optional<crypto::Bytes> noKey(const std::string& what) const;
  // What a read settles: the key, or no key (logged); nullopt when it found nothing.
  std::optional<std::optional<crypto::Bytes>> settle(StoredDataKey stored) const;
  std::filesystem::path mintLockPath() const;

  const std::string account_;
  const std::string label_;
  const std::string withoutKey_;
  mutable std::mutex mutex_;  // hooks are set once at launch; a late reader stays safe
  ReadHook read_;
  WriteHook write_;
};

// Static entry points over one process-wide resolver for the key `Key` describes (its
// `account`, `label` and `withoutKey` texts), so launch code and features reach the same
// hooks without passing a resolver around.
template <class Key>
class ProcessDataKeyResolver {
 public:
  using ReadHook = DataKeyResolver::ReadHook;
  using WriteHook = DataKeyResolver::WriteHook;

  static constexpr const char* keychainAccount = Key::account;

  // Never destroyed: a keyring call left running at exit may still be reading it.
  static DataKeyResolver& resolver() {
    static DataKeyResolver& instance =
        *new DataKeyResolver(Key::account, Key::label, Key::withoutKey);
    return instance;
  }
  static void setKeychainRead(ReadHook hook) { resolver().setKeychainRead(std::move(hook)); }
  static void setKeychainWrite(WriteHook hook) { resolver().setKeychainWrite(std::move(hook)); }
  static bool hasKeychainRead() { return resolver().hasKeychainRead(); }
  static bool hasKeychainWrite() { return resolver().hasKeychainWrite(); }
  static std::optional<crypto::Bytes> resolve(bool mayMint = true) {
    return resolver().resolve(mayMint);
  }
};

}  // namespace lumo
