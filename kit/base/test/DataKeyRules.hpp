#pragma once
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/DataKeyResolver.hpp"
#include "kit/base/Log.hpp"

namespace lumo::test {

// Stands in for the keyring in kit tests: one item holding text, as the real one does
// (Base64 of the key), that can be locked or refuse writes.
struct InMemoryKeyring {
  std::optional<std::string> item;
  bool locked = false;
  bool refuseWrites = false;
  int writes = 0;

  StoredDataKey read() const {
    if (locked) return StoredDataKey::unavailable("keyring locked");
    if (!item) return StoredDataKey::notFound();
    return StoredDataKey::fromBase64(*item);
  }
  bool write(const crypto::Bytes& key) {
    ++writes;
    if (refuseWrites || locked) return false;
    item = crypto::base64Encode(key);
    return true;
  }
};

// The rules every data key follows, checked on one resolver: only a definite "not found"
// mints, a key is used only once it is stored, and a stored item is never overwritten.
// `logStart` is how its "privacy:" lines begin ("lumo ⟫ privacy: journal key ").
inline void expectDataKeyRules(DataKeyResolver& resolver, const std::string& logStart) {
  enum class Gives { storedKey, mintedKey, noKey };
  struct Case {
    std::string name;
    std::optional<std::string> item;
    bool locked, refuseWrites, readHook, writeHook;
    Gives gives;
    int writes;
    bool logs;
  };
  const std::string key32 = crypto::base64Encode(crypto::Bytes(32, 0x11));
  const std::string key16 = crypto::base64Encode(crypto::Bytes(16, 0x22));
  const std::string key24 = crypto::base64Encode(crypto::Bytes(24, 0x23));
  const std::string key31 = crypto::base64Encode(crypto::Bytes(31, 0x33));
  const std::string key33 = crypto::base64Encode(crypto::Bytes(33, 0x44));
  const std::vector<Case> cases = {
      {"a stored key is used", key32, false, false, true, true, Gives::storedKey, 0, false},
      {"a 16-byte key stored by hand", key16, false, false, true, true, Gives::storedKey, 0, false},
      {"a 24-byte key stored by hand", key24, false, false, true, true, Gives::storedKey, 0, false},
      {"31 bytes are no AES key", key31, false, false, true, true, Gives::noKey, 0, true},
      {"33 bytes are no AES key", key33, false, false, true, true, Gives::noKey, 0, true},
      {"an item that is not Base64", "not a key!", false, false, true, true, Gives::noKey, 0, true},
      {"an empty item", "", false, false, true, true, Gives::noKey, 0, true},
      {"a locked keyring", key32, true, false, true, true, Gives::noKey, 0, true},
      {"not found mints and stores", std::nullopt, false, false, true, true, Gives::mintedKey, 1,
       false},
      {"a minted key that could not be stored", std::nullopt, false, true, true, true, Gives::noKey,
       1, true},
      {"not found without a write hook", std::nullopt, false, false, true, false, Gives::noKey, 0,
       false},
      {"no hooks", key32, false, false, false, false, Gives::noKey, 0, false},
      {"only a write hook mints", std::nullopt, false, false, false, true, Gives::mintedKey, 1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(logStart + "| " + c.name);
    InMemoryKeyring keyring{c.item, c.locked, c.refuseWrites};
    resolver.setKeychainRead(c.readHook ? DataKeyResolver::ReadHook([&] { return keyring.read(); })
                                        : nullptr);
    resolver.setKeychainWrite(c.writeHook ? DataKeyResolver::WriteHook([&](const crypto::Bytes& k) {
      return keyring.write(k);
    })
                                          : nullptr);
    std::vector<std::string> logged;
    std::optional<crypto::Bytes> key;
    {
      ScopedLogCapture capture([&](const std::string& line) { logged.push_back(line); });
      key = resolver.resolve();
    }

    EXPECT_EQ(keyring.writes, c.writes);
    switch (c.gives) {
      case Gives::storedKey:
        EXPECT_EQ(key, crypto::base64Decode(*c.item));
        break;
      case Gives::mintedKey:
        ASSERT_TRUE(key);
        EXPECT_EQ(key->size(), 32u);
        EXPECT_EQ(keyring.item, crypto::base64Encode(*key));
        break;
      case Gives::noKey:
        EXPECT_FALSE(key);
        EXPECT_EQ(keyring.item, c.item);  // never overwritten
        break;
    }
    if (c.logs) {
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0].rfind(logStart, 0), 0u) << logged[0];
    } else {
      EXPECT_TRUE(logged.empty()) << (logged.empty() ? "" : logged[0]);
    }

    if (c.gives == Gives::mintedKey) {
      // Found again with a read hook; minted afresh (and stored again) without one.
      const auto again = resolver.resolve();
      ASSERT_TRUE(again);
      EXPECT_EQ(*again == *key, c.readHook);
      EXPECT_EQ(keyring.writes, c.readHook ? 1 : 2);
    }
  }
  resolver.setKeychainRead(nullptr);
  resolver.setKeychainWrite(nullptr);
}

}  // namespace lumo::test
