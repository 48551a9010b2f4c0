#include "app/platform/keyring/JournalKeyHooks.hpp"

#include <gtest/gtest.h>
#include "app/platform/keyring/test/TestKeyring.hpp"
#include "kit/perception/JournalKeyResolver.hpp"

namespace lumo {
namespace {

class JournalKeyHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::keyringAvailableForTests()) GTEST_SKIP() << test::kKeyringSkipMessage;
    installJournalKeyHooks(keyring_);
  }
  void TearDown() override {
    JournalKeyResolver::setKeychainRead(nullptr);
    JournalKeyResolver::setKeychainWrite(nullptr);
  }
  Keyring keyring_{test::uniqueTestService()};
};

TEST_F(JournalKeyHooksTest, MintsOnFirstUseAndFindsTheSameKeyAgain) {
  const auto minted = JournalKeyResolver::resolve();
  ASSERT_TRUE(minted);
  EXPECT_EQ(minted->size(), 32u);

  const auto stored = keyring_.read(kJournalKeyAccount);
  ASSERT_EQ(stored.outcome, KeyringRead::Outcome::found) << stored.reason;
  EXPECT_EQ(stored.secret.size(), 44u);
  EXPECT_EQ(crypto::base64Decode(stored.secret), minted);

  EXPECT_EQ(JournalKeyResolver::resolve(), minted);
}

TEST_F(JournalKeyHooksTest, AStoredKeyThatIsNotBase64IsNeverReplaced) {
  ASSERT_TRUE(keyring_.write(kJournalKeyAccount, "not base64 at all!"));
  EXPECT_FALSE(JournalKeyResolver::resolve());
  EXPECT_EQ(keyring_.read(kJournalKeyAccount).secret, "not base64 at all!");
}

TEST_F(JournalKeyHooksTest, ALockedKeyIsNeverReplaced) {
  ASSERT_EQ(test::storeInLockedCollection(keyring_.service(), std::string(kJournalKeyAccount),
                                          crypto::base64Encode(crypto::randomBytes(32))),
            "");
  EXPECT_FALSE(JournalKeyResolver::resolve());
  // Nothing new was written to the default collection: the item still reads as locked.
  EXPECT_EQ(keyring_.read(kJournalKeyAccount).outcome, KeyringRead::Outcome::unavailable);
}

TEST_F(JournalKeyHooksTest, TheWriteHookStoresOnlyWhenNoKeyIsThere) {
  ASSERT_TRUE(keyring_.write(kJournalKeyAccount, crypto::base64Encode(crypto::randomBytes(32))));
  const auto before = keyring_.read(kJournalKeyAccount).secret;
  EXPECT_FALSE(writeJournalKey(keyring_, crypto::randomBytes(32)));
  EXPECT_EQ(keyring_.read(kJournalKeyAccount).secret, before);
}

}  // namespace
}  // namespace lumo
