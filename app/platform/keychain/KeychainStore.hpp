#pragma once
// The keyring items of Lumo (service "mx.tovel.lumo") as the shell uses them: the hosted
// model's API key, read once per process and cached, and plain reads and writes for the
// rest. Copies share one cache: work that may outlive the owner (a keyring call left
// running at quit) holds a copy, never a pointer.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include "app/platform/keyring/Keyring.hpp"

namespace lumo {

class KeychainStore {
 public:
  static constexpr const char* apiKeyAccount = "anthropic-api-key";

  explicit KeychainStore(Keyring keyring = Keyring());

  // The item's text; nullopt when missing, unreadable, not UTF-8 or empty.
  std::optional<std::string> read(std::string_view account) const;
  // Replaces the item; true when the keyring confirmed. A saved API key becomes the cache.
  bool write(std::string_view text, std::string_view account);

  // The API key through the cache. Only a definite answer (a key, or certainly none) is
  // cached; a keyring that could not answer is asked again next time.
  std::optional<std::string> cachedAPIKey();
  bool hasKey() { return cachedAPIKey().has_value(); }
  // The cache alone, never the keyring: for the main thread, which must not wait on a
  // helper process or a locked keyring. Nullopt until a definite answer was cached.
  std::optional<std::optional<std::string>> knownAPIKey() const;

  const Keyring& keyring() const { return keyring_; }

 private:
  struct Cache {
    std::mutex mutex;  // the provider lookup may run on a worker
    bool loaded = false;
    std::optional<std::string> key;
  };
  Keyring keyring_;
  std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

}  // namespace lumo
