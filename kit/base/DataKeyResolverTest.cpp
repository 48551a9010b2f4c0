#include "kit/base/DataKeyResolver.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/DataKeyRules.hpp"

namespace lumo {
namespace {

struct FirstKey {
  static constexpr const char* account = "first-key";
  static constexpr const char* label = "first key";
  static constexpr const char* withoutKey = "nothing is sealed";
};
struct SecondKey {
  static constexpr const char* account = "second-key";
  static constexpr const char* label = "second key";
  static constexpr const char* withoutKey = "nothing is sealed";
};

// Each key has hooks of its own: a journal hook answering for the egress ledger would
// hand one key's bytes to the other's data.
TEST(ProcessDataKeyResolver, EachKeyKeepsItsOwnHooks) {
  using First = ProcessDataKeyResolver<FirstKey>;
  using Second = ProcessDataKeyResolver<SecondKey>;
  const crypto::Bytes key(32, 7);
  First::setKeychainRead([&] { return StoredDataKey::found(key); });

  EXPECT_EQ(First::resolve(), key);
  EXPECT_FALSE(Second::hasKeychainRead());
  EXPECT_FALSE(Second::resolve());
  EXPECT_EQ(Second::resolver().account(), "second-key");

  First::setKeychainRead(nullptr);
  EXPECT_FALSE(First::hasKeychainRead());
}

// A read-only resolution (the app's retries) never stores a key: storing is what raises a
// keyring prompt, which is asked once per launch or fix, not at every retry.
TEST(DataKeyResolver, ReadingOnlyNeverStores) {
  DataKeyResolver resolver("read-only-key", "test key", "nothing is sealed");
  test::InMemoryKeyring keyring;
  resolver.setKeychainRead([&] { return keyring.read(); });
  resolver.setKeychainWrite([&](const crypto::Bytes& key) { return keyring.write(key); });
  ScopedLogCapture quiet([](const std::string&) {});
  keyring.refuseWrites = true;  // the operator cancels the prompt
  EXPECT_FALSE(resolver.resolve());
  EXPECT_EQ(keyring.writes, 1);
  for (int retry = 0; retry < 3; ++retry) EXPECT_FALSE(resolver.resolve(false));
  EXPECT_EQ(keyring.writes, 1);
  keyring.refuseWrites = false;  // the fix: asked again, and this time answered
  const auto key = resolver.resolve();
  ASSERT_TRUE(key);
  EXPECT_EQ(resolver.resolve(false), key);  // a stored key reads without minting
  EXPECT_EQ(keyring.writes, 2);
}

}  // namespace
}  // namespace lumo
