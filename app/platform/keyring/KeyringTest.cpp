#include "app/platform/keyring/Keyring.hpp"

#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <string>
#include "app/platform/keyring/test/TestKeyring.hpp"

namespace lumo {
namespace {

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::keyringAvailableForTests()) GTEST_SKIP() << test::kKeyringSkipMessage;
  }
  Keyring keyring_{test::uniqueTestService()};
};

TEST_F(KeyringTest, ReadsBackWhatItWroteAndReplacesIt) {
  ASSERT_TRUE(keyring_.write("journal-encryption-key", "first secret"));
  auto read = keyring_.read("journal-encryption-key");
  ASSERT_EQ(read.outcome, KeyringRead::Outcome::found) << read.reason;
  EXPECT_EQ(read.secret, "first secret");

  ASSERT_TRUE(keyring_.write("journal-encryption-key", "second secret"));
  EXPECT_EQ(keyring_.read("journal-encryption-key").secret, "second secret");

  // Accounts of one service are separate items.
  EXPECT_EQ(keyring_.read("egress-ledger-key").outcome, KeyringRead::Outcome::notFound);

  ASSERT_TRUE(keyring_.remove("journal-encryption-key"));
  EXPECT_EQ(keyring_.read("journal-encryption-key").outcome, KeyringRead::Outcome::notFound);
  EXPECT_TRUE(keyring_.remove("journal-encryption-key"));
}

TEST_F(KeyringTest, AnItemInALockedCollectionIsUnavailableNotMissing) {
  const std::string error =
      test::storeInLockedCollection(keyring_.service(), "journal-encryption-key", "stored key");
  ASSERT_EQ(error, "");

  const auto read = keyring_.read("journal-encryption-key");
  EXPECT_EQ(read.outcome, KeyringRead::Outcome::unavailable);
  EXPECT_NE(read.reason.find("locked"), std::string::npos) << read.reason;
}

// Runs the probe program with the given environment prefix and returns its output.
std::string runProbe(const std::string& envPrefix, const std::string& service) {
  const std::string command =
      envPrefix + " '" LUMO_KEYRING_PROBE "' '" + service + "' journal-encryption-key";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  ::pclose(pipe);
  return output;
}

TEST(KeyringWithoutService, ReadsAsUnavailableWhenNoBusAnswers) {
  const std::string output = runProbe(
      "env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumo-bus DISPLAY=", "mx.tovel.lumo");
  EXPECT_EQ(output.rfind("unavailable\n", 0), 0u) << output;
}

}  // namespace
}  // namespace lumo
