#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace lumo {

// What a keyring read found. Only `notFound` says for certain that no secret is stored;
// `unavailable` covers everything that stops an answer (no Secret Service on the bus, a
// locked collection, a D-Bus error), so a caller never mistakes a failed read for a
// missing secret.
struct KeyringRead {
  enum class Outcome { found, notFound, unavailable };
  Outcome outcome = Outcome::unavailable;
  std::string secret;  // the stored bytes when found
  std::string reason;  // why it is unavailable
};

// How long a call to the keyring may take before its helper is stopped and the call reads
// as unavailable: a keyring daemon or prompter that stopped answering never holds a caller.
struct KeyringBounds {
  // A read, write or removal: the Secret Service answers at once when it answers at all.
  std::chrono::milliseconds call = std::chrono::minutes(1);
  // An unlock may wait on the keyring's prompt: a person's time to type the password.
  std::chrono::milliseconds unlock = std::chrono::minutes(10);
};

// Generic passwords in the Secret Service (gnome-keyring, KeePassXC…) through libsecret,
// identified by the attributes {service, account}. Each call runs in a short-lived helper
// process (lumo-keyring-helper), so the app never maps libsecret and what it loads; a
// helper that is missing, ends without an answer or gives none within its bound reads as
// unavailable. Blocking: the app calls it off the main thread.
class Keyring {
 public:
  static constexpr std::string_view kService = "mx.tovel.lumo";

  explicit Keyring(std::string service = std::string(kService), KeyringBounds bounds = {});
  const std::string& service() const { return service_; }

  // Never unlocks anything and never prompts: an item that exists only in a locked
  // collection reads as unavailable.
  KeyringRead read(std::string_view account) const;
  // Stores the secret in the default collection, replacing an item with the same
  // attributes there. True when the Secret Service confirmed the store.
  bool write(std::string_view account, std::string_view secret) const;
  // Deletes every unlocked item of the account. True when the service answered without
  // an error (also when nothing was there).
  bool remove(std::string_view account) const;
  // Asks the Secret Service to unlock the default collection and any locked collection
  // holding this service's items, which may show its prompt:
  // only when the operator asked for it. True when it is unlocked now (or there is none
  // yet: the next store creates it).
  bool unlockDefault() const;

 private:
  std::string service_;
  KeyringBounds bounds_;
};

}  // namespace lumo
