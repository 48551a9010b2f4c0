#include "app/platform/keychain/KeychainStore.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "app/platform/keyring/test/TestKeyring.hpp"

namespace lumo {
namespace {

class KeychainStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::keyringAvailableForTests()) GTEST_SKIP() << test::kKeyringSkipMessage;
  }
};

TEST_F(KeychainStoreTest, ApiKeyIsReadOnceAndFollowsASave) {
  const std::string service = test::uniqueTestService();
  KeychainStore store{Keyring(service)};
  EXPECT_EQ(store.knownAPIKey(), std::nullopt);  // not asked yet: unknown, and not asked now
  EXPECT_FALSE(store.hasKey());
  ASSERT_TRUE(store.knownAPIKey());  // a definite "none" is known
  EXPECT_EQ(*store.knownAPIKey(), std::nullopt);

  // Written behind the cache's back: a definite "none" was cached, so this launch keeps it.
  ASSERT_TRUE(Keyring(service).write(KeychainStore::apiKeyAccount, "sk-ant-outside"));
  EXPECT_FALSE(store.hasKey());

  ASSERT_TRUE(store.write("sk-ant-new", KeychainStore::apiKeyAccount));
  EXPECT_EQ(store.cachedAPIKey(), "sk-ant-new");
  ASSERT_TRUE(store.knownAPIKey());
  EXPECT_EQ(*store.knownAPIKey(), "sk-ant-new");
  EXPECT_EQ(KeychainStore{Keyring(service)}.cachedAPIKey(), "sk-ant-new");
}

// A keyring call left running at quit holds a copy: it shares the cache and outlives the
// store it was copied from.
TEST_F(KeychainStoreTest, ACopySharesTheCacheAndOutlivesTheOriginal) {
  const std::string service = test::uniqueTestService();
  auto original = std::make_unique<KeychainStore>(Keyring(service));
  KeychainStore copy = *original;
  ASSERT_TRUE(original->write("sk-ant-saved", KeychainStore::apiKeyAccount));
  original.reset();
  ASSERT_TRUE(Keyring(service).write(KeychainStore::apiKeyAccount, "sk-ant-outside"));
  EXPECT_EQ(copy.cachedAPIKey(), "sk-ant-saved");  // the original's save, not a new read
}

TEST_F(KeychainStoreTest, EmptyOrNonUtf8ItemsCountAsNoKey) {
  const std::string service = test::uniqueTestService();
  const Keyring keyring(service);
  ASSERT_TRUE(keyring.write("a", ""));
  ASSERT_TRUE(keyring.write("b", "\xff\xfe"));
  ASSERT_TRUE(keyring.write(KeychainStore::apiKeyAccount, "\xc3"));
  KeychainStore store{keyring};
  EXPECT_EQ(store.read("a"), std::nullopt);
  EXPECT_EQ(store.read("b"), std::nullopt);
  EXPECT_EQ(store.read("missing"), std::nullopt);
  EXPECT_FALSE(store.hasKey());
}

TEST_F(KeychainStoreTest, ALockedKeyringIsAskedAgain) {
  const std::string service = test::uniqueTestService();
  const std::string error =
      test::storeInLockedCollection(service, KeychainStore::apiKeyAccount, "sk-ant-locked");
  ASSERT_EQ(error, "");
  KeychainStore store{Keyring(service)};
  EXPECT_FALSE(store.hasKey());  // unavailable, not cached as "none"
  EXPECT_EQ(store.knownAPIKey(), std::nullopt);
  ASSERT_TRUE(Keyring(service).write(KeychainStore::apiKeyAccount, "sk-ant-later"));
  EXPECT_EQ(store.cachedAPIKey(), "sk-ant-later");
}

}  // namespace
}  // namespace lumo
