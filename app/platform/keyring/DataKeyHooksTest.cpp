#include "app/platform/keyring/DataKeyHooks.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>
#include "app/platform/keyring/test/TestKeyring.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/model/EgressLedgerKeyResolver.hpp"
#include "kit/perception/JournalKeyResolver.hpp"

namespace lumo {
namespace {

struct DataKey {
  const char* name;
  DataKeyResolver* resolver;
  const char* account;  // the item other launches and tools look for
};
void PrintTo(const DataKey& key, std::ostream* os) { *os << key.name; }

class DataKeyHooksTest : public ::testing::TestWithParam<DataKey> {
 protected:
  void SetUp() override {
    if (!test::keyringAvailableForTests()) GTEST_SKIP() << test::kKeyringSkipMessage;
    installDataKeyHooks(resolver(), keyring_);
  }
  void TearDown() override {
    resolver().setKeychainRead(nullptr);
    resolver().setKeychainWrite(nullptr);
  }
  DataKeyResolver& resolver() const { return *GetParam().resolver; }
  std::string account() const { return GetParam().account; }

  Keyring keyring_{test::uniqueTestService()};
};

TEST_P(DataKeyHooksTest, MintsOnFirstUseAndFindsTheSameKeyAgain) {
  const auto minted = resolver().resolve();
  ASSERT_TRUE(minted);
  EXPECT_EQ(minted->size(), 32u);

  const auto stored = keyring_.read(account());
  ASSERT_EQ(stored.outcome, KeyringRead::Outcome::found) << stored.reason;
  EXPECT_EQ(stored.secret.size(), 44u);
  EXPECT_EQ(crypto::base64Decode(stored.secret), minted);

  EXPECT_EQ(resolver().resolve(), minted);
}

// Processes that find no key at the same moment: each must end with the key the keyring
// holds, or what it seals is unreadable after a restart.
TEST_P(DataKeyHooksTest, ResolversRacingOnAFreshKeyringAllEndWithTheStoredKey) {
  constexpr int kProcesses = 6;
  test::TempDir results;
  // Forked before this process talks to the bus: a D-Bus connection does not survive fork.
  EXPECT_TRUE(test::holdsInChildren(kProcesses, [&](int i) {
    const auto key = resolver().resolve();
    if (!key) return false;
    writeFileAtomically(results / std::to_string(i), crypto::base64Encode(*key));
    return true;
  }));
  const auto stored = keyring_.read(account());
  ASSERT_EQ(stored.outcome, KeyringRead::Outcome::found) << stored.reason;
  for (int i = 0; i < kProcesses; ++i) {
    EXPECT_EQ(readFile(results / std::to_string(i)), stored.secret) << "process " << i;
  }
}

TEST_P(DataKeyHooksTest, AStoredItemThatIsNotAKeyIsNeverReplaced) {
  const std::vector<std::string> items = {"not base64 at all!",
                                          crypto::base64Encode(crypto::Bytes(20, 1))};
  for (const auto& item : items) {
    ASSERT_TRUE(keyring_.write(account(), item));
    EXPECT_FALSE(resolver().resolve()) << item;
    EXPECT_EQ(keyring_.read(account()).secret, item);
  }
}

TEST_P(DataKeyHooksTest, ALockedKeyIsNeverReplaced) {
  ASSERT_EQ(test::storeInLockedCollection(keyring_.service(), account(),
                                          crypto::base64Encode(crypto::randomBytes(32))),
            "");
  EXPECT_FALSE(resolver().resolve());
  // Nothing new was written to the default collection: the item still reads as locked.
  EXPECT_EQ(keyring_.read(account()).outcome, KeyringRead::Outcome::unavailable);
}

TEST_P(DataKeyHooksTest, TheWriteHookStoresOnlyWhenNoKeyIsThere) {
  ASSERT_TRUE(keyring_.write(account(), crypto::base64Encode(crypto::randomBytes(32))));
  const auto before = keyring_.read(account()).secret;
  EXPECT_FALSE(writeDataKey(keyring_, account(), crypto::randomBytes(32)));
  EXPECT_EQ(keyring_.read(account()).secret, before);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DataKeyHooksTest,
    ::testing::Values(DataKey{"journal", &JournalKeyResolver::resolver(), "journal-encryption-key"},
                      DataKey{"egressLedger", &EgressLedgerKeyResolver::resolver(),
                              "egress-ledger-key"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
